#include "scanners.h"

#include "scan/chkFile.h"
#include "scan/chkIni.h"
#include "scan/chkProcess.h"
#include "scan/chkRegistry.h"
#include "scan/chkTask.h"
#include "main.h"
#include "scan/scanner.h"

void createScanners(Reporter* reporter, std::vector<Scanner*>& scanners)
{
    scanners.clear();
    scanners.push_back(new ProcessScanner(reporter));
    scanners.push_back(new RegistryScanner(reporter));
    scanners.push_back(new IniScanner(reporter));
    scanners.push_back(new FileScanner(reporter, g_main == nullptr || g_main->m_quick));
    scanners.push_back(new TaskScanner(reporter));
}

void storeScannerDefaults()
{
    storeFileScannerDefaults();
}

void migrateScannerSnapshots(const char* oldVersion)
{
    ProcessScanner::upgradeSnapshot(oldVersion);
    RegistryScanner::upgradeSnapshot(oldVersion);
    migrateFileSnapshot(oldVersion);
}

void resetProcessCounters()
{
    ProcessScanner::resetLogonCounters();
}
