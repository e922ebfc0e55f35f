// The WMI event subscriptions, read through IWbemLocator, IWbemServices,
// IEnumWbemClassObject and IWbemClassObject.
#include "scan/chkWmi.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_string.h"
#include "tprofile.h"
#include "win32/wcom.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>

const CLSID CLSID_WbemLocatorObject = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_WbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_WbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const IID IID_WbemClassObject = {
    0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_EnumWbemClassObject = {
    0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

namespace {

const char* const SNAPSHOT_KEY = "wmiSnapshot";
const char* const KEY_WAS_READ = "read";
const char* const KEY_COMMAND = "command";
const char* const KEY_FILTERS = "filters";

// How long one step of an enumeration may take before the listing counts as
// not read.
const LONG NEXT_TIMEOUT_MS = 15000;

// The answers that mean there is no WMI, or no such namespace or class:
// nothing can start from there.
bool meansAbsent(HRESULT result)
{
    return result == REGDB_E_CLASSNOTREG || result == (HRESULT)WBEM_E_INVALID_NAMESPACE ||
           result == (HRESULT)WBEM_E_INVALID_CLASS;
}

// Calls into WMI impersonate the user (the default level, identify, is not
// enough for WMI to act for the caller). Only a proxy has a blanket: an
// object of this process answers E_NOINTERFACE, which changes nothing.
void setBlanket(IUnknown* proxy)
{
    CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

BSTR bstrOf(const std::string& text)
{
    wchar_t* wide = tmbstowcsdup(text.c_str());
    BSTR result = SysAllocString(wide != nullptr ? wide : L"");
    twcsfree(wide);
    return result;
}

// A text property of an object in the program's character set; "" when the
// object has no such property or it is null.
std::string property(IWbemClassObject* object, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    tstr text;
    if (SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        text.assign(value.bstrVal);
    VariantClear(&value);
    return text.c_str();
}

// Line breaks and tabs of a script as blanks, so that it shows on one line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return text;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

// A reference of a binding as a relative path: a full path
// ("\\HOST\ROOT\subscription:Class.Name=...") loses its namespace part.
std::string relativePath(const std::string& ref)
{
    if (ref.compare(0, 2, "\\\\") == 0) {
        size_t colon = ref.find(':');
        if (colon != std::string::npos)
            return ref.substr(colon + 1);
    }
    return ref;
}

// The same in lower case, for comparisons.
std::string relativeRef(const std::string& ref)
{
    return lowerCase(relativePath(ref));
}

// The name in a relative path 'Class.Name="x"'; the path itself when it has
// none.
std::string nameOfRef(const std::string& path)
{
    size_t open = path.find('"');
    size_t close = path.rfind('"');
    return open != std::string::npos && close > open ? path.substr(open + 1, close - open - 1) : path;
}

// The instances of a class (and of its subclasses). A class the namespace
// does not have has none; false when the instances cannot be listed in full.
bool listInstances(IWbemServices* services, const char* className,
                   std::vector<tComPtr<IWbemClassObject>>& instances)
{
    instances.clear();
    tBstr name(bstrOf(className));
    tComPtr<IEnumWbemClassObject> objects;
    HRESULT result = services->CreateInstanceEnum(name.get(), WBEM_FLAG_FORWARD_ONLY, nullptr, objects.put());
    if (FAILED(result) || !objects) {
        tAssert::trace(TL_CALLS, " readWmiConsumers: %s cannot be listed (%x)", className, (unsigned)result);
        return meansAbsent(result);
    }
    setBlanket(objects.get());
    for (;;) {
        tComPtr<IWbemClassObject> object;
        ULONG fetched = 0;
        result = objects->Next(NEXT_TIMEOUT_MS, 1, object.put(), &fetched);
        if (FAILED(result) || result == WBEM_S_TIMEDOUT)
            return false;
        if (fetched == 0 || !object)
            return true;
        instances.push_back(std::move(object));
    }
}

// What a consumer runs: the command line of a CommandLineEventConsumer, the
// script (or script file) after its engine in brackets of an
// ActiveScriptEventConsumer.
std::string commandOf(IWbemClassObject* consumer, bool script)
{
    if (!script) {
        std::string program = property(consumer, L"ExecutablePath");
        std::string line = property(consumer, L"CommandLineTemplate");
        if (program.empty() || line.empty())
            return program + line;
        return program + " " + line;
    }
    std::string engine = "[" + property(consumer, L"ScriptingEngine") + "] ";
    std::string file = property(consumer, L"ScriptFileName");
    std::string text = oneLine(property(consumer, L"ScriptText"));
    if (file.empty() || text.empty())
        return engine + file + text;
    return engine + file + "; " + engine + text;
}

} // namespace

bool readWmiConsumers(IWbemServices* services, std::vector<WmiConsumer>& consumers)
{
    consumers.clear();
    std::vector<tComPtr<IWbemClassObject>> filters, bindings, commandLines, scripts;
    if (!listInstances(services, "__EventFilter", filters) ||
        !listInstances(services, "__FilterToConsumerBinding", bindings) ||
        !listInstances(services, "CommandLineEventConsumer", commandLines) ||
        !listInstances(services, "ActiveScriptEventConsumer", scripts))
        return false;

    std::map<std::string, WmiFilter> filterOf; // by relative path, lower case
    for (const auto& filter : filters)
        filterOf[lowerCase(property(filter.get(), L"__RELPATH"))] = {property(filter.get(), L"Name"),
                                                                     property(filter.get(), L"Query")};
    // The filters of each consumer, by the consumer's relative path.
    std::multimap<std::string, WmiFilter> filtersOf;
    for (const auto& binding : bindings) {
        // A binding whose filter is gone shows the name its reference holds.
        std::string filter = relativePath(property(binding.get(), L"Filter"));
        auto found = filterOf.find(lowerCase(filter));
        WmiFilter bound = found != filterOf.end() ? found->second : WmiFilter{nameOfRef(filter), ""};
        filtersOf.insert({relativeRef(property(binding.get(), L"Consumer")), bound});
    }
    for (int kind = 0; kind < 2; kind++) {
        for (const auto& object : kind == 0 ? commandLines : scripts) {
            WmiConsumer consumer;
            consumer.path = property(object.get(), L"__RELPATH");
            consumer.name = property(object.get(), L"Name");
            consumer.type = property(object.get(), L"__CLASS");
            if (consumer.path.empty())
                continue;
            consumer.command = commandOf(object.get(), kind == 1);
            auto range = filtersOf.equal_range(lowerCase(consumer.path));
            for (auto it = range.first; it != range.second; ++it)
                consumer.filters.push_back(it->second);
            // Sorted, so that the order in which WMI lists them changes nothing.
            std::sort(consumer.filters.begin(), consumer.filters.end(),
                      [](const WmiFilter& a, const WmiFilter& b) {
                          return a.name != b.name ? a.name < b.name : a.query < b.query;
                      });
            consumers.push_back(consumer);
        }
    }
    return true;
}

std::string WmiConsumer::filterText() const
{
    std::string text;
    for (const WmiFilter& filter : filters)
        text += (text.empty() ? "\"" : "; \"") + filter.name + "\": " + filter.query;
    return text;
}

std::string WmiConsumer::shownFilters() const
{
    if (filters.empty())
        return msg(MSG_WMI_UNBOUND);
    tstr text;
    for (const WmiFilter& filter : filters)
        text.appendFormat(msg(MSG_WMI_FILTER), filter.name.c_str(), filter.query.c_str());
    return text.c_str();
}

WmiScanner::WmiScanner(RunContext& run) : Scanner(run)
{
}

HRESULT WmiScanner::_connect(IWbemServices** services)
{
    *services = nullptr;
    tComPtr<IWbemLocator> locator;
    HRESULT result = CoCreateInstance(CLSID_WbemLocatorObject, nullptr, CLSCTX_INPROC_SERVER, IID_WbemLocator,
                                      locator.putVoid());
    if (FAILED(result) || !locator)
        return FAILED(result) ? result : E_NOINTERFACE;
    tBstr space(SysAllocString(L"root\\subscription"));
    tComPtr<IWbemServices> connected;
    result =
        locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, connected.put());
    if (FAILED(result) || !connected)
        return FAILED(result) ? result : E_NOINTERFACE;
    setBlanket(connected.get());
    *services = connected.release(); // the caller's now
    return S_OK;
}

void WmiScanner::run()
{
    tAssert::trace(TL_CALLS, "+WmiScanner::run()");
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    if (!m_reporter->startSnapshot(area, MSG_AREA_WMI, false)) {
        tAssert::trace(TL_CALLS, "-WmiScanner::run");
        return;
    }
    // The main thread has COM already; this only balances the count, and
    // ends after every pointer below.
    tComInit com;
    tComPtr<IWbemServices> services;
    HRESULT connected = com.ok() ? _connect(services.put()) : com.result();
    std::vector<WmiConsumer> consumers;
    bool read = SUCCEEDED(connected) && services && readWmiConsumers(services.get(), consumers);
    services.reset();
    bool absent = FAILED(connected) && meansAbsent(connected);
    bool review = m_run.options().review;
    if (read || absent) {
        // A snapshot made while WMI could not be read has seen nothing: the
        // first reading is taken in as it is.
        RecordingScope recording(m_run,
                                 read && !review && !m_run.recording() && !area.hasValue(KEY_WAS_READ));
        std::vector<std::string> seen;
        for (const WmiConsumer& consumer : consumers) {
            if (m_run.cancelled())
                break;
            progress(consumer.path.c_str());
            _check(area, consumer);
            seen.push_back(lowerCase(consumer.path));
        }
        // The startup review lists, and records nothing.
        if (!m_run.cancelled() && !review) {
            _prune(area, seen);
            area.setInt(KEY_WAS_READ, 1);
        }
    } else {
        // WMI is there but does not answer: what the snapshot holds stays.
        tAssert::trace(TL_ERR, " WmiScanner::run: root\\subscription cannot be read (%x)",
                       (unsigned)connected);
    }
    m_reporter->endSnapshot();
    tAssert::trace(TL_CALLS, "-WmiScanner::run");
}

namespace {

// The subsection of a consumer: its relative path with "/" for "\" (a "\"
// would separate subsections).
std::string keyOf(const std::string& path)
{
    std::string key = path;
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

} // namespace

void WmiScanner::_check(tProfile& area, const WmiConsumer& consumer)
{
    tProfile section(area, keyOf(consumer.path).c_str(), PF_READONLY);
    tstr oldCommand, oldFilters;
    bool known = section.getString(KEY_COMMAND, oldCommand, "");
    section.getString(KEY_FILTERS, oldFilters, "");
    if (known && strcmp(oldCommand, msg(MSG_MARKER_VOLATILE)) == 0)
        return;
    bool same =
        known && consumer.command == oldCommand.c_str() && consumer.filterText() == oldFilters.c_str();
    if (same && !m_run.options().review)
        return;

    tstr item, description;
    std::string shown = consumer.shownFilters();
    item.format(msg(MSG_WMI_ITEM), consumer.name.c_str(), consumer.type.c_str());
    unsigned flags = PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;
    if (same) {
        description.format("%s%s", consumer.command.c_str(), shown.c_str());
        _report(HELP_WMI_REVIEW, item, description, PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED, consumer);
    } else if (!known) {
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_WMI_NEW), consumer.command.c_str(), shown.c_str());
        _report(HELP_WMI_NEW, item, description, flags, consumer);
    } else {
        item.appendFormat(" (%s)", oldCommand.c_str());
        description.format(msg(MSG_WMI_CHANGED), consumer.command.c_str(), shown.c_str());
        _report(HELP_WMI_CHANGED, item, description, flags, consumer);
    }
}

void WmiScanner::_report(int helpTopic, const char* item, const char* description, unsigned flags,
                         const WmiConsumer& consumer)
{
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_WMI, helpTopic, item, description, flags), __FILE__, __LINE__);
    problem->m_texts[WMI_TEXT_KEY] = keyOf(consumer.path).c_str();
    problem->m_texts[WMI_TEXT_PATH] = consumer.path.c_str();
    problem->m_texts[WMI_TEXT_COMMAND] = consumer.command.c_str();
    problem->m_texts[WMI_TEXT_FILTERS] = consumer.filterText().c_str();
    m_reporter->report(problem);
}

// Drops the subsections of the consumers gone. A deleted subsection moves
// the next one into its index.
void WmiScanner::_prune(tProfile& area, const std::vector<std::string>& seen)
{
    tstr name;
    for (int index = 0; area.enumSubkey(index, name);) {
        std::string key = lowerCase(name.c_str());
        bool kept = false;
        for (const std::string& path : seen)
            kept = kept || keyOf(path) == key;
        if (!kept && area.deleteKey(name, true))
            continue;
        index++;
    }
}

bool WmiScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr || problem->m_actions != this)
        return false;
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    switch (problem->m_action) {
    case ACTION_CONFIRM: {
        tProfile section(area, problem->m_texts[WMI_TEXT_KEY]);
        return section.setString(KEY_COMMAND, problem->m_texts[WMI_TEXT_COMMAND]) &&
               section.setString(KEY_FILTERS, problem->m_texts[WMI_TEXT_FILTERS]);
    }
    case ACTION_VOLATILE: {
        tProfile section(area, problem->m_texts[WMI_TEXT_KEY]);
        return section.setString(KEY_COMMAND, msg(MSG_MARKER_VOLATILE));
    }
    case ACTION_REMOVE:
        if (!_remove(problem))
            return reportAccessFailure(m_run, problem->m_texts[WMI_TEXT_PATH]);
        area.deleteKey(problem->m_texts[WMI_TEXT_KEY], true);
        return true;
    default:
        VORN_ASSERT_MSG(false, "WmiScanner::applyAction: action not supported");
        return false;
    }
}

// Deletes the consumer's bindings, the consumer, and the filters of those
// bindings that no other binding uses. True when the consumer is gone.
bool WmiScanner::_remove(Problem* problem)
{
    tComInit com;
    tComPtr<IWbemServices> services;
    if (!com.ok() || FAILED(_connect(services.put())) || !services)
        return false;
    std::vector<tComPtr<IWbemClassObject>> bindings;
    if (!listInstances(services.get(), "__FilterToConsumerBinding", bindings))
        return false;
    std::string consumer = lowerCase(problem->m_texts[WMI_TEXT_PATH].c_str());
    std::vector<std::string> filters; // of the consumer's bindings, as their bindings name them
    std::vector<std::string> others;  // of the other bindings, relative and lower case
    bool done = true;
    for (const auto& binding : bindings) {
        std::string filter = property(binding.get(), L"Filter");
        if (relativeRef(property(binding.get(), L"Consumer")) != consumer) {
            others.push_back(relativeRef(filter));
            continue;
        }
        // The binding first: a consumer or filter still bound cannot go.
        tBstr path(bstrOf(property(binding.get(), L"__RELPATH")));
        HRESULT result = services->DeleteInstance(path.get(), 0, nullptr, nullptr);
        tAssert::trace(TL_CALLS, " WmiScanner::_remove: binding of %s: %x", consumer.c_str(),
                       (unsigned)result);
        if (FAILED(result))
            done = false;
        else
            filters.push_back(relativePath(filter));
    }
    tBstr path(bstrOf(problem->m_texts[WMI_TEXT_PATH].c_str()));
    HRESULT result = services->DeleteInstance(path.get(), 0, nullptr, nullptr);
    tAssert::trace(TL_CALLS, " WmiScanner::_remove: %s: %x", consumer.c_str(), (unsigned)result);
    done = done && SUCCEEDED(result);
    for (const std::string& filter : filters) {
        if (std::find(others.begin(), others.end(), relativeRef(filter)) != others.end())
            continue;
        tBstr filterPath(bstrOf(filter));
        result = services->DeleteInstance(filterPath.get(), 0, nullptr, nullptr);
        tAssert::trace(TL_CALLS, " WmiScanner::_remove: filter %s: %x", filter.c_str(), (unsigned)result);
        done = done && (SUCCEEDED(result) || result == (HRESULT)WBEM_E_NOT_FOUND);
    }
    return done;
}
