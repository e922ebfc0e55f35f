#include "scanners.h"

#include "chkIni.h"
#include "chkProcess.h"
#include "chkRegistry.h"
#include "chkTask.h"
#include "scanner.h"

void createScanners(Reporter* reporter, std::vector<Scanner*>& scanners)
{
    scanners.clear();
    scanners.push_back(new ProcessScanner(reporter));
    scanners.push_back(new RegistryScanner(reporter));
    scanners.push_back(new IniScanner(reporter));
    scanners.push_back(new TaskScanner(reporter));
}

void storeScannerDefaults()
{
}

void migrateScannerSnapshots(const char* oldVersion)
{
    ProcessScanner::upgradeSnapshot(oldVersion);
    RegistryScanner::upgradeSnapshot(oldVersion);
}

void resetProcessCounters()
{
    ProcessScanner::resetLogonCounters();
}
