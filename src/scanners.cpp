#include "scanners.h"

#include "chkFile.h"
#include "chkIni.h"
#include "chkProcess.h"
#include "chkRegistry.h"
#include "chkTask.h"
#include "main.h"
#include "scanner.h"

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
