// The registry's cache of the Task Scheduler 2.0 (Windows Vista and later):
// the key TaskCache of "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule".
// Its key Tree holds one key per folder and per task, named as the task's
// path; a task's key holds the value Id (the task's GUID as "{...}"), Index
// and SD, the task's security descriptor, and Tasks\{Id} holds the task's
// path and actions; Boot, Logon, Plain and Maintenance list the Id of the
// tasks of each kind. The scheduler service reads it at its start.
//
// Two things there hide a task from the scheduler's interface while the
// service still runs it: a task key whose value SD was deleted, and a task
// kept in the cache without the definition the interface lists. Both are
// read here, in the view the service writes (the 64-bit one on 64-bit
// Windows, whichever build reads it).
#pragma once

#include <string>
#include <vector>

// The key of the cache below HKEY_LOCAL_MACHINE.
extern const char TASK_CACHE_KEY[];

// A task of the cache's Tree.
struct CachedTask {
    std::string path;         // as the scheduler names it: "\Vendor\Updater"
    std::string id;           // the value Id; "" when it is missing
    bool hasSecurity = false; // the value SD is there
};

// The tasks of the cache, folders first-level first; false (and none) when
// the cache cannot be opened (no Task Scheduler 2.0, Wine, or no right to
// read it).
bool readTaskCache(std::vector<CachedTask>& tasks);

// The registry path of a task's key in the cache's Tree, from
// HKEY_LOCAL_MACHINE on.
std::string cachedTaskKey(const std::string& path);

// Deletes a task from the cache: its Tree key and, when its Id is a GUID,
// Tasks\{Id} and the Id's keys in Boot, Logon, Plain and Maintenance. False
// when the Tree key or Tasks\{Id} could not be deleted (administrator rights
// are needed); what could be deleted is gone.
bool removeCachedTask(const CachedTask& task);

// True when this process runs with the rights of the Administrators group
// (on Windows Vista and later: elevated), with which the scheduler's
// interface lists every task.
bool hasAdministratorRights();
