// The scanners of a check run, and what Main needs from them outside a run
// (their default settings, their snapshot migrations, the process counters).
// Each concrete scanner is added here in its place of the fixed order.
#pragma once

#include <vector>

class RunContext;
class Scanner;

// Creates the scanners of `run` in their fixed order: processes, registry,
// ini entries, files, scheduled tasks. The caller owns them.
void createScanners(RunContext& run, std::vector<Scanner*>& scanners);
// Lets the file scanner store its default list of monitored files when the
// settings have none.
void storeScannerDefaults();
// Migrates the snapshots of the process, registry and file scanners from a
// version older than "1.500" into Orvane.ini (in memory: the caller writes
// it). False when a snapshot of the registry key could not be copied.
bool migrateScannerSnapshots(const char* oldVersion);
// Makes the next logon-time run record the process instance counts afresh.
void resetProcessCounters();
