/*
 * Reads and sets a service's start type by opening the service through a new service control
 * manager connection, with only the access each call needs.
 */
#include "scan/serviceStart.h"

#include "t_handle.h"

#include <vector>

namespace {

tServiceHandle openService(const char* name, DWORD access)
{
    tServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return tServiceHandle();
    return tServiceHandle(OpenServiceA(manager.get(), name, access));
}

} // namespace

bool serviceStartType(const char* name, DWORD* startType)
{
    tServiceHandle service = openService(name, SERVICE_QUERY_CONFIG);
    if (!service)
        return false;
    DWORD size = 0;
    // The first call, without a buffer, only reports the size the configuration needs; a size of
    // zero means the query failed.
    QueryServiceConfigA(service.get(), nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    QUERY_SERVICE_CONFIGA* config = (QUERY_SERVICE_CONFIGA*)&buffer[0];
    if (!QueryServiceConfigA(service.get(), config, size, &size))
        return false;
    *startType = config->dwStartType;
    return true;
}

bool setServiceStartType(const char* name, DWORD startType)
{
    tServiceHandle service = openService(name, SERVICE_CHANGE_CONFIG);
    // SERVICE_NO_CHANGE and the null pointers leave every other setting of the service as it is.
    return service &&
           ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
}
