#include "scanners.h"

#include "chkIni.h"
#include "chkRegistry.h"
#include "scanner.h"

void createScanners(Reporter* reporter, std::vector<Scanner*>& scanners)
{
    scanners.clear();
    scanners.push_back(new RegistryScanner(reporter));
    scanners.push_back(new IniScanner(reporter));
}

void storeScannerDefaults()
{
}

void migrateScannerSnapshots(const char* oldVersion)
{
    RegistryScanner::upgradeSnapshot(oldVersion);
}

void resetProcessCounters()
{
}
