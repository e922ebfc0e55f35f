// Task definitions read through the Task Scheduler 2.0 interfaces, their text
// form and their changes in words.
#include "scan/taskDefinition.h"

#include "model/messages.h"
#include "scan/taskService.h"

#include "t_string.h"
#include "win32/wcom.h"

#include <oleauto.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// The interface identifiers queried in readTriggerDetails, one for each trigger type that has
// details read there: logon, boot, event and daily.
const IID IID_TaskLogonTrigger = {
    0x72DADE38, 0xFAE4, 0x4B3E, {0xBA, 0xF4, 0x5D, 0x00, 0x9A, 0xF0, 0x2B, 0x1C}};
const IID IID_TaskBootTrigger = {
    0x2A9C35DA, 0xD357, 0x41F4, {0xBB, 0xC1, 0x20, 0x7A, 0xC1, 0xB1, 0xF3, 0xCB}};
const IID IID_TaskEventTrigger = {
    0xD45B0167, 0x9653, 0x4EEF, {0xB9, 0x4F, 0x07, 0x32, 0xCA, 0x7A, 0xF2, 0x51}};
const IID IID_TaskDailyTrigger = {
    0x126C5CD8, 0xB288, 0x41D5, {0x8D, 0xBF, 0xE4, 0x91, 0x44, 0x6A, 0xDC, 0x5C}};

namespace {

// ---- Reading

// A BSTR result in the program's character set; the BSTR is freed.
std::string textOf(HRESULT result, BSTR text)
{
    // On failure, or with a null BSTR, the result is "", so a missing text and an empty one read
    // the same.
    tBstr owned(text);
    tstr out;
    if (SUCCEEDED(result) && owned)
        out.assign(owned.get());
    return out.c_str();
}

// Calls a BSTR getter of `object` and gives its text ("" on failure).
template <class Object, class Getter> std::string readText(Object* object, Getter getter)
{
    BSTR text = nullptr;
    // The getter is called through a pointer to member, so this one template serves the BSTR
    // properties of every interface used here.
    HRESULT result = (object->*getter)(&text);
    return textOf(result, text);
}

// Reads the actions that start code: an exec action as its path and arguments, a COM handler
// action as its class id and data. Returns false only when the collection or its count cannot be
// read; an item that cannot be read is skipped.
bool readActions(ITaskDefinition* definition, std::vector<TaskDefAction>& actions)
{
    tComPtr<IActionCollection> collection;
    if (FAILED(definition->get_Actions(collection.put())) || !collection)
        return false;
    LONG count = 0;
    if (FAILED(collection->get_Count(&count)))
        return false;
    // Task Scheduler collections are indexed from 1, so the loop runs from 1 to count inclusive.
    for (LONG index = 1; index <= count; index++) {
        tComPtr<IAction> action;
        if (FAILED(collection->get_Item(index, action.put())) || !action)
            continue;
        tComPtr<IExecAction> exec;
        tComPtr<TaskComHandlerAction> handler;
        TaskDefAction read;
        // The exec interface is tried first; an action is read as a COM handler only when it is
        // not an exec action.
        if (SUCCEEDED(action->QueryInterface(IID_TaskExecAction, exec.putVoid())) && exec) {
            read.program = readText(exec.get(), &IExecAction::get_Path);
            read.parameters = readText(exec.get(), &IExecAction::get_Arguments);
        } else if (SUCCEEDED(action->QueryInterface(IID_TaskComHandlerAction, handler.putVoid())) &&
                   handler) {
            // Only COM handler actions clear `exec`; an exec action keeps TaskDefAction's default.
            read.exec = false;
            read.program = readText(handler.get(), &TaskComHandlerAction::get_ClassId);
            read.parameters = readText(handler.get(), &TaskComHandlerAction::get_Data);
        } else {
            continue; // mail and message box actions start no code
        }
        actions.push_back(read);
    }
    return true;
}

// The parts of a trigger that its own interface holds.
void readTriggerDetails(ITrigger* trigger, TaskDefTrigger& read)
{
    // Only logon, boot, event and daily triggers have details here. The user of a logon trigger
    // goes through canonicalAccount, so "S-1-5-18" and "SYSTEM" compare equal later.
    switch (read.type) {
    case TASK_TRIGGER_LOGON: {
        tComPtr<TaskLogonTrigger> logon;
        if (SUCCEEDED(trigger->QueryInterface(IID_TaskLogonTrigger, logon.putVoid())) && logon) {
            read.delay = readText(logon.get(), &TaskLogonTrigger::get_Delay);
            read.user = canonicalAccount(readText(logon.get(), &TaskLogonTrigger::get_UserId));
        }
        break;
    }
    case TASK_TRIGGER_BOOT: {
        tComPtr<TaskBootTrigger> boot;
        if (SUCCEEDED(trigger->QueryInterface(IID_TaskBootTrigger, boot.putVoid())) && boot)
            read.delay = readText(boot.get(), &TaskBootTrigger::get_Delay);
        break;
    }
    case TASK_TRIGGER_EVENT: {
        tComPtr<TaskEventTrigger> event;
        if (SUCCEEDED(trigger->QueryInterface(IID_TaskEventTrigger, event.putVoid())) && event) {
            read.subscription = readText(event.get(), &TaskEventTrigger::get_Subscription);
            read.delay = readText(event.get(), &TaskEventTrigger::get_Delay);
        }
        break;
    }
    case TASK_TRIGGER_DAILY: {
        tComPtr<IDailyTrigger> daily;
        // `days` stays 0 when the daily interface or its interval cannot be read; describeTrigger
        // then shows an interval of 1.
        short days = 0;
        if (SUCCEEDED(trigger->QueryInterface(IID_TaskDailyTrigger, daily.putVoid())) && daily &&
            SUCCEEDED(daily->get_DaysInterval(&days)))
            read.days = days;
        break;
    }
    default:
        break;
    }
}

void readTriggers(ITaskDefinition* definition, std::vector<TaskDefTrigger>& triggers)
{
    tComPtr<ITriggerCollection> collection;
    LONG count = 0;
    if (FAILED(definition->get_Triggers(collection.put())) || !collection ||
        FAILED(collection->get_Count(&count)))
        return;
    for (LONG index = 1; index <= count; index++) {
        tComPtr<ITrigger> trigger;
        TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_EVENT;
        if (FAILED(collection->get_Item(index, trigger.put())) || !trigger ||
            FAILED(trigger->get_Type(&type)))
            continue;
        TaskDefTrigger read;
        read.type = type;
        // Only the time and calendar triggers keep their start boundary. Other types leave `start`
        // empty, so a change of that boundary alone never makes two of them differ.
        if (type == TASK_TRIGGER_TIME || type == TASK_TRIGGER_DAILY || type == TASK_TRIGGER_WEEKLY ||
            type == TASK_TRIGGER_MONTHLY || type == TASK_TRIGGER_MONTHLYDOW)
            read.start = readText(trigger.get(), &ITrigger::get_StartBoundary);
        tComPtr<IRepetitionPattern> repetition;
        if (SUCCEEDED(trigger->get_Repetition(repetition.put())) && repetition)
            read.repetition = readText(repetition.get(), &IRepetitionPattern::get_Interval);
        VARIANT_BOOL enabled = VARIANT_TRUE;
        // A trigger whose enabled state cannot be read counts as enabled.
        read.enabled = FAILED(trigger->get_Enabled(&enabled)) || enabled != VARIANT_FALSE;
        readTriggerDetails(trigger.get(), read);
        triggers.push_back(read);
    }
}

void readPrincipal(ITaskDefinition* definition, TaskDef& out)
{
    tComPtr<IPrincipal> principal;
    if (FAILED(definition->get_Principal(principal.put())) || !principal)
        return;
    // Both ids are canonicalized so that the different forms of one built-in account compare equal
    // in diffTaskDefs.
    out.user = canonicalAccount(readText(principal.get(), &IPrincipal::get_UserId));
    out.group = canonicalAccount(readText(principal.get(), &IPrincipal::get_GroupId));
    TASK_LOGON_TYPE logon = TASK_LOGON_NONE;
    if (SUCCEEDED(principal->get_LogonType(&logon)))
        out.logonType = logon;
    TASK_RUNLEVEL_TYPE level = TASK_RUNLEVEL_LUA;
    if (SUCCEEDED(principal->get_RunLevel(&level)))
        out.runLevel = level;
}

void readSettings(ITaskDefinition* definition, TaskDef& out)
{
    tComPtr<ITaskSettings> settings;
    if (FAILED(definition->get_Settings(settings.put())) || !settings)
        return;
    // Each setting is assigned only when it is read; otherwise the value TaskDef starts with
    // stays.
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (SUCCEEDED(settings->get_Hidden(&flag)))
        out.hidden = flag != VARIANT_FALSE;
    flag = VARIANT_TRUE;
    if (SUCCEEDED(settings->get_Enabled(&flag)))
        out.enabled = flag != VARIANT_FALSE;
}

// ---- The text form

std::string encode(const std::string& field)
{
    std::string out;
    for (char c : field) {
        unsigned char byte = (unsigned char)c;
        // The separators of the text form ('|' between items, ',' between fields), the escape '%'
        // itself and control characters become %XX, so "a,b" gives "a%2Cb" and a tab gives "%09".
        if (byte == '%' || byte == '|' || byte == ',' || byte < 0x20) {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string decode(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        // Only a '%' followed by two hex digits is decoded; any other '%' is kept as it stands.
        // "%2C" gives ",", while "%G1" stays "%G1".
        if (field[i] == '%' && i + 2 < field.size() && isxdigit((unsigned char)field[i + 1]) &&
            isxdigit((unsigned char)field[i + 2])) {
            out += (char)strtol(field.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Every separator splits and empty parts are kept: "a,,b" gives three parts, and "" gives one
// empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The eight fields of a trigger in a fixed order, joined by ','. parseTrigger reads them back in
// this order, and sameTrigger compares two triggers by this text.
std::string triggerFields(const TaskDefTrigger& t)
{
    return std::to_string(t.type) + "," + encode(t.start) + "," + encode(t.delay) + "," + encode(t.user) +
           "," + encode(t.subscription) + "," + std::to_string(t.days) + "," + encode(t.repetition) + "," +
           (t.enabled ? "1" : "0");
}

bool parseTrigger(const std::string& fields, TaskDefTrigger& t)
{
    std::vector<std::string> f = split(fields, ',');
    // Fewer than eight fields make the trigger malformed; fields beyond the eighth are ignored.
    if (f.size() < 8)
        return false;
    t.type = atoi(f[0].c_str());
    t.start = decode(f[1]);
    t.delay = decode(f[2]);
    t.user = decode(f[3]);
    t.subscription = decode(f[4]);
    t.days = atoi(f[5].c_str());
    t.repetition = decode(f[6]);
    t.enabled = f[7] != "0";
    return true;
}

// ---- Comparing

bool sameText(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

bool sameAction(const TaskDefAction& a, const TaskDefAction& b)
{
    // Program and parameters are compared without regard to case, and an exec action never matches
    // a COM handler action.
    return a.exec == b.exec && sameText(a.program, b.program) && sameText(a.parameters, b.parameters);
}

bool sameTrigger(const TaskDefTrigger& a, const TaskDefTrigger& b)
{
    // Comparing the whole field text ignores case in every field, so two triggers that differ only
    // in the case of a start boundary or subscription count as the same.
    return sameText(triggerFields(a), triggerFields(b));
}

std::string formatted(int id, const std::string& text)
{
    tstr out;
    out.format(msg(id), text.c_str());
    return out.c_str();
}

std::string formatted(int id, const std::string& first, const std::string& second)
{
    tstr out;
    out.format(msg(id), first.c_str(), second.c_str());
    return out.c_str();
}

std::string describeAction(const TaskDefAction& action)
{
    // Program and parameters are joined by one space; the program stands alone when there are no
    // parameters.
    return action.parameters.empty() ? action.program : action.program + " " + action.parameters;
}

// The items of `from` that `in` lacks, one for one (a list may hold the same
// item twice).
template <class Item, class Same>
std::vector<Item> missing(const std::vector<Item>& from, const std::vector<Item>& in, Same same)
{
    // Each item of `in` can match only one item of `from`. With from = {A, A} and in = {A}, the
    // first A is matched and the second is returned as missing.
    std::vector<bool> used(in.size(), false);
    std::vector<Item> out;
    for (const Item& item : from) {
        bool found = false;
        for (size_t i = 0; i < in.size() && !found; i++) {
            if (!used[i] && same(item, in[i])) {
                used[i] = true;
                found = true;
            }
        }
        if (!found)
            out.push_back(item);
    }
    return out;
}

// The account a principal runs as, in words.
std::string describeAccount(const TaskDef& definition)
{
    // The user goes before the group. The three built-in service accounts are shown by their name
    // alone, and any other user goes through MSG_TASK_ACCOUNT_USER.
    if (!definition.user.empty()) {
        std::string user = canonicalAccount(definition.user);
        if (user == "SYSTEM" || user == "LOCAL SERVICE" || user == "NETWORK SERVICE")
            return user;
        return formatted(MSG_TASK_ACCOUNT_USER, user);
    }
    if (!definition.group.empty())
        return formatted(MSG_TASK_ACCOUNT_GROUP, definition.group);
    return msg(MSG_TASK_ACCOUNT_NONE);
}

// The name of a logon type as a task's XML writes it.
const char* logonTypeName(int type)
{
    static const char* const NAMES[] = {"None",
                                        "Password",
                                        "S4U",
                                        "InteractiveToken",
                                        "Group",
                                        "ServiceAccount",
                                        "InteractiveTokenOrPassword"};
    // The logon type indexes the seven names from 0 ("None") to 6; any other value, such as one
    // parsed by atoi from the text form, shows "?".
    return type >= 0 && type < (int)(sizeof NAMES / sizeof NAMES[0]) ? NAMES[type] : "?";
}

void add(std::vector<TaskDefChange>& changes, TaskDefChange::Part part, const std::string& text)
{
    changes.push_back({part, text});
}

} // namespace

// Maps each form of the three built-in service accounts (the SID text, the plain name, the NT
// AUTHORITY name and the service name) to one name, ignoring case. Any other account comes back
// unchanged.
std::string canonicalAccount(const std::string& account)
{
    static const struct {
        const char* name;
        const char* canonical;
    } KNOWN[] = {
        {"S-1-5-18", "SYSTEM"},
        {"SYSTEM", "SYSTEM"},
        {"NT AUTHORITY\\SYSTEM", "SYSTEM"},
        {"LocalSystem", "SYSTEM"},
        {"S-1-5-19", "LOCAL SERVICE"},
        {"LOCAL SERVICE", "LOCAL SERVICE"},
        {"NT AUTHORITY\\LOCAL SERVICE", "LOCAL SERVICE"},
        {"LocalService", "LOCAL SERVICE"},
        {"S-1-5-20", "NETWORK SERVICE"},
        {"NETWORK SERVICE", "NETWORK SERVICE"},
        {"NT AUTHORITY\\NETWORK SERVICE", "NETWORK SERVICE"},
        {"NetworkService", "NETWORK SERVICE"},
    };
    for (const auto& known : KNOWN)
        if (sameText(account, known.name))
            return known.canonical;
    return account;
}

bool readTaskDef(ITaskDefinition* definition, TaskDef& out)
{
    // `out` is reset first, so a failure leaves an empty definition. Only unreadable actions make
    // the read fail; triggers, principal and settings keep their defaults when they cannot be
    // read.
    out = TaskDef();
    if (definition == nullptr || !readActions(definition, out.actions))
        return false;
    readTriggers(definition, out.triggers);
    readPrincipal(definition, out);
    readSettings(definition, out);
    return true;
}

// The text form is "v1", then '|'-separated name=value items: the actions and triggers in their
// order, then user, group, logon, run, hidden and enabled. An exec action "a.exe -x" with no
// triggers or accounts, logon type 3, run level 0, shown and enabled, gives
// "v1|exec=a.exe,-x|user=|group=|logon=3|run=0|hidden=0|enabled=1".
std::string taskDefText(const TaskDef& d)
{
    std::string text = "v1";
    for (const TaskDefAction& action : d.actions)
        text += std::string("|") + (action.exec ? "exec=" : "com=") + encode(action.program) + "," +
                encode(action.parameters);
    for (const TaskDefTrigger& trigger : d.triggers)
        text += "|trigger=" + triggerFields(trigger);
    text += "|user=" + encode(d.user) + "|group=" + encode(d.group);
    text += "|logon=" + std::to_string(d.logonType) + "|run=" + std::to_string(d.runLevel);
    text += std::string("|hidden=") + (d.hidden ? "1" : "0") + "|enabled=" + (d.enabled ? "1" : "0");
    return text;
}

bool parseTaskDefText(const char* text, TaskDef& out)
{
    out = TaskDef();
    if (text == nullptr)
        return false;
    // Encoded fields never hold '|' or ',', so splitting the whole text at '|' and each value at
    // ',' gives back the items and fields.
    std::vector<std::string> items = split(text, '|');
    // An empty text splits into one empty item and is refused, like any other version mark.
    if (items.empty() || items[0] != "v1")
        return false;
    // Items are read into `read` and copied to `out` only at the end, so a malformed item leaves
    // `out` as the empty definition set above.
    TaskDef read;
    for (size_t i = 1; i < items.size(); i++) {
        size_t equals = items[i].find('=');
        if (equals == std::string::npos)
            return false;
        // The name ends at the first '='; the rest is the value, even if it holds another '=',
        // since encode does not escape '='.
        std::string name = items[i].substr(0, equals), value = items[i].substr(equals + 1);
        if (name == "exec" || name == "com") {
            std::vector<std::string> fields = split(value, ',');
            if (fields.size() < 2)
                return false;
            TaskDefAction action;
            action.exec = name == "exec";
            action.program = decode(fields[0]);
            action.parameters = decode(fields[1]);
            read.actions.push_back(action);
        } else if (name == "trigger") {
            TaskDefTrigger trigger;
            if (!parseTrigger(value, trigger))
                return false;
            read.triggers.push_back(trigger);
        } else if (name == "user") {
            read.user = decode(value);
        } else if (name == "group") {
            read.group = decode(value);
        } else if (name == "logon") {
            read.logonType = atoi(value.c_str());
        } else if (name == "run") {
            read.runLevel = atoi(value.c_str());
        } else if (name == "hidden") {
            // Unknown names are passed over. hidden is on only for "1", while enabled is off only
            // for "0".
            read.hidden = value == "1";
        } else if (name == "enabled") {
            read.enabled = value != "0";
        }
    }
    out = read;
    return true;
}

// Describes a trigger in words: its kind with its start, user, day interval or subscription, then
// its delay, its repetition and whether it is off, appended in that order.
std::string describeTrigger(const TaskDefTrigger& t)
{
    std::string text;
    switch (t.type) {
    case TASK_TRIGGER_LOGON:
        text = formatted(MSG_TASK_AT_LOGON, t.user.empty() ? std::string(msg(MSG_TASK_ANY_USER)) : t.user);
        break;
    case TASK_TRIGGER_BOOT:
        text = msg(MSG_TASK_AT_BOOT);
        break;
    case TASK_TRIGGER_TIME:
        text = formatted(MSG_TASK_ONCE_AT, t.start);
        break;
    case TASK_TRIGGER_DAILY: {
        tstr daily;
        // A daily trigger read without an interval is shown as every 1 day.
        daily.format(msg(MSG_TASK_DAILY), t.days > 0 ? t.days : 1, t.start.c_str());
        text = daily.c_str();
        break;
    }
    case TASK_TRIGGER_WEEKLY:
        text = formatted(MSG_TASK_WEEKLY, t.start);
        break;
    case TASK_TRIGGER_MONTHLY:
    case TASK_TRIGGER_MONTHLYDOW:
        text = formatted(MSG_TASK_MONTHLY, t.start);
        break;
    case TASK_TRIGGER_EVENT:
        text = formatted(MSG_TASK_ON_EVENT, t.subscription);
        break;
    case TASK_TRIGGER_IDLE:
        text = msg(MSG_TASK_WHEN_IDLE);
        break;
    case TASK_TRIGGER_REGISTRATION:
        text = msg(MSG_TASK_AT_REGISTRATION);
        break;
    case TASK_TRIGGER_SESSION_STATE_CHANGE:
        text = msg(MSG_TASK_ON_SESSION_CHANGE);
        break;
    // Types without a message of their own show their number.
    default: {
        tstr other;
        other.format(msg(MSG_TASK_OTHER_TRIGGER), t.type);
        text = other.c_str();
        break;
    }
    }
    if (!t.delay.empty())
        text += formatted(MSG_TASK_AFTER_DELAY, t.delay);
    if (!t.repetition.empty())
        text += formatted(MSG_TASK_REPEATED, t.repetition);
    if (!t.enabled)
        text += msg(MSG_TASK_TRIGGER_OFF);
    return text;
}

// Lists the changes between two definitions in words. Added actions and triggers (in `after` but
// not `before`) come before removed ones, then principal and settings changes follow. Each message
// that names two states gives the new one before the former.
std::vector<TaskDefChange> diffTaskDefs(const TaskDef& before, const TaskDef& after)
{
    std::vector<TaskDefChange> changes;
    for (const TaskDefAction& action : missing(after.actions, before.actions, sameAction))
        add(changes, TaskDefChange::ACTIONS, formatted(MSG_TASK_ACTION_ADDED, describeAction(action)));
    for (const TaskDefAction& action : missing(before.actions, after.actions, sameAction))
        add(changes, TaskDefChange::ACTIONS, formatted(MSG_TASK_ACTION_REMOVED, describeAction(action)));
    for (const TaskDefTrigger& trigger : missing(after.triggers, before.triggers, sameTrigger))
        add(changes, TaskDefChange::TRIGGERS, formatted(MSG_TASK_TRIGGER_ADDED, describeTrigger(trigger)));
    for (const TaskDefTrigger& trigger : missing(before.triggers, after.triggers, sameTrigger))
        add(changes, TaskDefChange::TRIGGERS, formatted(MSG_TASK_TRIGGER_REMOVED, describeTrigger(trigger)));
    // Accounts are compared in canonical form, so "LocalSystem" becoming "S-1-5-18" is no change.
    if (!sameText(canonicalAccount(before.user), canonicalAccount(after.user)) ||
        !sameText(canonicalAccount(before.group), canonicalAccount(after.group)))
        add(changes, TaskDefChange::PRINCIPAL,
            formatted(MSG_TASK_RUNS_AS, describeAccount(after), describeAccount(before)));
    if (before.logonType != after.logonType)
        add(changes, TaskDefChange::PRINCIPAL,
            formatted(MSG_TASK_LOGON_TYPE, logonTypeName(after.logonType), logonTypeName(before.logonType)));
    // Any change to the highest run level reads as raised; every other change reads as lowered.
    if (before.runLevel != after.runLevel)
        add(changes, TaskDefChange::PRINCIPAL,
            msg(after.runLevel == TASK_RUNLEVEL_HIGHEST ? MSG_TASK_RUN_LEVEL_RAISED
                                                        : MSG_TASK_RUN_LEVEL_LOWERED));
    if (before.hidden != after.hidden)
        add(changes, TaskDefChange::SETTINGS,
            msg(after.hidden ? MSG_TASK_NOW_HIDDEN : MSG_TASK_NO_LONGER_HIDDEN));
    if (before.enabled != after.enabled)
        add(changes, TaskDefChange::SETTINGS,
            msg(after.enabled ? MSG_TASK_NOW_ENABLED : MSG_TASK_NOW_DISABLED));
    return changes;
}
