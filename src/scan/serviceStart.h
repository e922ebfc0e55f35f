// A service's start type, read and changed through the service control
// manager: a service is disabled by its start type, never by a marker in its
// ImagePath (which the service control manager would try to run as it is).
#pragma once

#include <windows.h>

// The start type of service `name` (SERVICE_AUTO_START, SERVICE_DEMAND_START,
// SERVICE_DISABLED ...); false (and *startType untouched) when the service
// cannot be opened or queried.
bool serviceStartType(const char* name, DWORD* startType);

// Sets the start type of service `name`; false with the system's error in
// GetLastError when it cannot (no such service, no administrator rights).
bool setServiceStartType(const char* name, DWORD startType);
