/*
 * Builds a run's scanners in their fixed order and passes Main's requests made outside a run
 * (defaults, snapshot migration, counter reset) to the scanners concerned.
 */
#include "scanners.h"

#include "scan/activeSetup.h"
#include "scan/chkBits.h"
#include "scan/chkFile.h"
#include "scan/chkIni.h"
#include "scan/chkProcess.h"
#include "scan/chkRegistry.h"
#include "scan/chkShortcuts.h"
#include "scan/chkTask.h"
#include "scan/chkTaskFiles.h"
#include "scan/chkWmi.h"
#include "scan/scanner.h"

void createScanners(RunContext& run, std::vector<Scanner*>& scanners)
{
    scanners.clear();
    scanners.push_back(new ProcessScanner(run));
    scanners.push_back(new RegistryScanner(run));
    scanners.push_back(new ActiveSetupScanner(run));
    scanners.push_back(new IniScanner(run));
    // Of these scanners, only the file scanner takes the run's quick option.
    scanners.push_back(new FileScanner(run, run.options().quick));
    scanners.push_back(new ShortcutScanner(run));
    scanners.push_back(new TaskScanner(run));
    scanners.push_back(new TaskFileScanner(run));
    scanners.push_back(new WmiScanner(run));
    scanners.push_back(new BitsScanner(run));
}

void storeScannerDefaults()
{
    storeFileScannerDefaults();
}

bool migrateScannerSnapshots(const char* oldVersion)
{
    bool copied = ProcessScanner::upgradeSnapshot(oldVersion);
    // The registry upgrade is called before the && test, so it runs even when the process upgrade
    // failed; the result is false if either failed, and the file migration has no effect on it.
    copied = RegistryScanner::upgradeSnapshot(oldVersion) && copied;
    migrateFileSnapshot(oldVersion);
    return copied;
}

void resetProcessCounters()
{
    ProcessScanner::resetLogonCounters();
}
