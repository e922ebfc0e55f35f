#include "scanners.h"

#include "scanner.h"

void createScanners(Reporter* reporter, std::vector<Scanner*>& scanners)
{
    (void)reporter;
    scanners.clear();
}

void storeScannerDefaults()
{
}

void migrateScannerSnapshots(const char* oldVersion)
{
    (void)oldVersion;
}

void resetProcessCounters()
{
}
