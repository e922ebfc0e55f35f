// A WMI namespace of the tests' own: IWbemServices, IEnumWbemClassObject and
// IWbemClassObject over instances kept in memory, with text properties
// only. CreateInstanceEnum and ExecQuery ("SELECT * FROM <class>") list the
// instances of a class, DeleteInstance deletes one by its relative path, Get
// reads a property. Wine has no root\subscription, so the tests of the WMI
// scanner use this one.
#pragma once

#include "scan/chkWmi.h"

#include <windows.h>

#include <oleauto.h>
#include <wbemcli.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One instance: its class and its properties ("__RELPATH" and "__CLASS"
// included).
struct FakeWmiInstance {
    // Listings, find and count match on this field, not on the "__CLASS" property, so the two must
    // agree for an instance to show up where its class says it should.
    std::wstring className;
    std::map<std::wstring, std::wstring> properties;

    // at() throws std::out_of_range when "__RELPATH" is missing. add and bind always set it, but
    // an instance pushed into instances by hand without it makes DeleteInstance throw as soon as
    // it reaches that instance.
    std::wstring relPath() const { return properties.at(L"__RELPATH"); }
};

// The namespace's content, shared by the test and the objects it hands out.
struct FakeWmiStore {
    // Kept in insertion order. Each listing copies the matching instances in this order, and
    // DeleteInstance erases from here, which moves the later instances forward.
    std::vector<FakeWmiInstance> instances;
    std::set<std::wstring> missingClasses; // classes the namespace does not have
    // CreateInstanceEnum checks this before missingClasses, so a failure set here wins even for a
    // class listed as missing.
    HRESULT listFailure = S_OK;            // what every listing answers, S_OK for the instances
    HRESULT deleteFailure = S_OK;          // what every deletion answers, S_OK to delete
    std::vector<std::wstring> deleted;     // the relative paths deleted, in order

    // 'Class.Name="name"', as WMI writes a relative path (quotes escaped).
    static std::wstring pathOf(const std::wstring& className, const std::wstring& name)
    {
        // The name goes in unchanged. For example, pathOf(L"__EventFilter", L"F1") gives
        // __EventFilter.Name="F1". Only quoted escapes anything.
        return className + L".Name=\"" + name + L"\"";
    }
    // Wraps the path in quotes and puts a backslash before each quote or backslash. For example,
    // __EventFilter.Name="F1" becomes "__EventFilter.Name=\"F1\"", which is how one relative path
    // sits as a key value inside another.
    static std::wstring quoted(const std::wstring& path)
    {
        std::wstring out = L"\"";
        for (wchar_t c : path) {
            if (c == L'"' || c == L'\\')
                out += L'\\';
            out += c;
        }
        return out + L"\"";
    }

    void add(const std::wstring& className, const std::wstring& name,
             std::map<std::wstring, std::wstring> properties)
    {
        // These three are written after the caller's properties, so they replace any of the same
        // names that the caller passed.
        properties[L"Name"] = name;
        properties[L"__CLASS"] = className;
        properties[L"__RELPATH"] = pathOf(className, name);
        // Nothing checks for duplicates. Adding the same class and name twice gives two instances
        // with one relative path. find returns the first of them, and DeleteInstance removes only
        // the first per call.
        instances.push_back({className, properties});
    }
    void addFilter(const std::wstring& name, const std::wstring& query)
    {
        // QueryLanguage is always "WQL". The query text is stored as given and never parsed.
        add(L"__EventFilter", name, {{L"Query", query}, {L"QueryLanguage", L"WQL"}});
    }
    void addCommandLine(const std::wstring& name, const std::wstring& executable, const std::wstring& line)
    {
        add(L"CommandLineEventConsumer", name,
            {{L"ExecutablePath", executable}, {L"CommandLineTemplate", line}});
    }
    void addScript(const std::wstring& name, const std::wstring& engine, const std::wstring& text,
                   const std::wstring& file)
    {
        add(L"ActiveScriptEventConsumer", name,
            {{L"ScriptingEngine", engine}, {L"ScriptText", text}, {L"ScriptFileName", file}});
    }
    // A binding between the filter and the consumer (of its class), by
    // their relative paths, as WMI keeps them.
    void bind(const std::wstring& filter, const std::wstring& consumerClass, const std::wstring& consumer)
    {
        // Nothing checks that the filter or the consumer exists; the binding holds only the two
        // paths built here.
        std::wstring filterPath = pathOf(L"__EventFilter", filter);
        std::wstring consumerPath = pathOf(consumerClass, consumer);
        FakeWmiInstance binding;
        binding.className = L"__FilterToConsumerBinding";
        binding.properties[L"Filter"] = filterPath;
        binding.properties[L"Consumer"] = consumerPath;
        binding.properties[L"__CLASS"] = binding.className;
        // The keys run Consumer first, then Filter. For example, bind(L"F1",
        // L"CommandLineEventConsumer", L"C1") gives
        // __FilterToConsumerBinding.Consumer="CommandLineEventConsumer.Name=\"C1\"",Filter="__EventFilter.Name=\"F1\"".
        // DeleteInstance compares the whole string, so a caller must pass exactly this text, apart
        // from letter case.
        binding.properties[L"__RELPATH"] =
            L"__FilterToConsumerBinding.Consumer=" + quoted(consumerPath) + L",Filter=" + quoted(filterPath);
        instances.push_back(binding);
    }

    // Returns a pointer into instances. Any later add, bind or DeleteInstance can move or remove
    // the element it points to. operator[] on "Name" inserts an empty Name into every instance it
    // passes that lacks one, such as a binding, so after a find, Get of "Name" on that instance
    // answers "" instead of WBEM_E_NOT_FOUND.
    FakeWmiInstance* find(const std::wstring& className, const std::wstring& name)
    {
        for (FakeWmiInstance& instance : instances)
            if (instance.className == className && instance.properties[L"Name"] == name)
                return &instance;
        return nullptr;
    }
    bool has(const std::wstring& className, const std::wstring& name)
    {
        return find(className, name) != nullptr;
    }
    // Unlike find, this is const and only reads, so it never adds properties.
    size_t count(const std::wstring& className) const
    {
        size_t n = 0;
        for (const FakeWmiInstance& instance : instances)
            n += instance.className == className;
        return n;
    }
};

// IUnknown of the fakes: one reference count, the object deleted with the last.
template <class Interface> class FakeWmiUnknown : public Interface {
public:
    // m_iid is the one interface, besides IUnknown, that QueryInterface answers. Any other IID
    // gets E_NOINTERFACE and a null out pointer.
    explicit FakeWmiUnknown(const IID& iid) : m_iid(iid) {}
    virtual ~FakeWmiUnknown() {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    // The destructor is virtual, so delete this also destroys the members of FakeWmiObject,
    // FakeWmiEnum or FakeWmiServices.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    IID m_iid;
    // Starts at 1, so whoever calls new already holds the one reference. CreateInstanceEnum and
    // FakeWmiEnum::Next hand out new objects without an AddRef, and the receiver's single Release
    // frees them.
    ULONG m_references = 1;
};

class FakeWmiObject : public FakeWmiUnknown<IWbemClassObject> {
public:
    // Holds its own copy of the instance. A deletion from the store after the object was handed
    // out does not change what Get answers.
    explicit FakeWmiObject(const FakeWmiInstance& instance)
        : FakeWmiUnknown<IWbemClassObject>(IID_WbemClassObject), m_instance(instance)
    {
    }
    // The flags are ignored, and the lookup is an exact std::map match, so L"name" does not find
    // L"Name". Every property comes back as a VT_BSTR with CIM_STRING. The caller owns the BSTR
    // and frees it, for example with VariantClear. Any of the three output pointers may be null; a
    // null one is skipped.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        auto found = m_instance.properties.find(name);
        if (found == m_instance.properties.end())
            return WBEM_E_NOT_FOUND;
        if (value != nullptr) {
            VariantInit(value);
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(found->second.c_str());
        }
        if (type != nullptr)
            *type = CIM_STRING;
        if (flavor != nullptr)
            *flavor = 0;
        return WBEM_S_NO_ERROR;
    }
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    FakeWmiInstance m_instance;
};

// The instances of one listing, handed out one by one.
class FakeWmiEnum : public FakeWmiUnknown<IEnumWbemClassObject> {
public:
    // Takes the list at the moment of listing. Instances added to or deleted from the store
    // afterwards do not change what this enumerator hands out.
    explicit FakeWmiEnum(std::vector<FakeWmiInstance> instances)
        : FakeWmiUnknown<IEnumWbemClassObject>(IID_EnumWbemClassObject), m_instances(std::move(instances))
    {
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return WBEM_S_NO_ERROR;
    }
    // The timeout is ignored. Each object is new, with one reference that the caller releases. For
    // example, with 3 instances and count 2: the first call gives 2 and WBEM_S_NO_ERROR, the
    // second gives 1 and WBEM_S_FALSE, and the third gives 0 and WBEM_S_FALSE. Only Reset starts
    // over.
    HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        ULONG given = 0;
        while (given < count && m_next < m_instances.size())
            objects[given++] = new FakeWmiObject(m_instances[m_next++]);
        *returned = given;
        return given == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

private:
    std::vector<FakeWmiInstance> m_instances;
    size_t m_next = 0;
};

class FakeWmiServices : public FakeWmiUnknown<IWbemServices> {
public:
    // The store is shared, so the test can still inspect deleted and instances after the scanner
    // has released these services.
    explicit FakeWmiServices(std::shared_ptr<FakeWmiStore> store)
        : FakeWmiUnknown<IWbemServices>(IID_WbemServices), m_store(std::move(store))
    {
    }

    // Checks run in this order: listFailure, then missingClasses, then the class match. A class in
    // neither the store nor missingClasses gives an empty listing with success, not
    // WBEM_E_INVALID_CLASS. The match is exact and case-sensitive.
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR className, LONG, IWbemContext*,
                                                 IEnumWbemClassObject** objects) override
    {
        *objects = nullptr;
        if (FAILED(m_store->listFailure))
            return m_store->listFailure;
        // A null class name is taken as empty, so it lists only instances whose class is empty.
        std::wstring name = className != nullptr ? className : L"";
        if (m_store->missingClasses.count(name) != 0)
            return WBEM_E_INVALID_CLASS;
        std::vector<FakeWmiInstance> listed;
        for (const FakeWmiInstance& instance : m_store->instances)
            if (instance.className == name)
                listed.push_back(instance);
        *objects = new FakeWmiEnum(listed);
        return WBEM_S_NO_ERROR;
    }
    // The language argument is ignored. The prefix must match exactly, including case and single
    // spaces. Everything after it becomes the class name as is, so "SELECT * FROM __EventFilter
    // WHERE Name='x'" looks up a class named "__EventFilter WHERE Name='x'" and lists nothing. A
    // query without the prefix fails here, before listFailure is consulted.
    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR, const BSTR query, LONG flags, IWbemContext* context,
                                        IEnumWbemClassObject** objects) override
    {
        std::wstring text = query != nullptr ? query : L"";
        const std::wstring from = L"SELECT * FROM ";
        if (text.compare(0, from.size(), from) != 0) {
            *objects = nullptr;
            return WBEM_E_INVALID_QUERY;
        }
        // CreateInstanceEnum takes a BSTR, so the class name is copied into one and freed once the
        // listing has been built.
        BSTR className = SysAllocString(text.substr(from.size()).c_str());
        HRESULT result = CreateInstanceEnum(className, flags, context, objects);
        SysFreeString(className);
        return result;
    }
    // deleteFailure is checked first, so nothing is recorded or removed while it is set. The path
    // is compared to each relative path without regard to case. Only the first match is erased,
    // and the path is recorded as the caller wrote it. Deleting a consumer or a filter leaves any
    // bindings that name it in place.
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR path, LONG, IWbemContext*, IWbemCallResult**) override
    {
        if (FAILED(m_store->deleteFailure))
            return m_store->deleteFailure;
        // A null path is taken as empty, which matches only an instance whose relative path is
        // empty. Otherwise the call ends in WBEM_E_NOT_FOUND, and deleted stays unchanged.
        std::wstring wanted = path != nullptr ? path : L"";
        for (size_t i = 0; i < m_store->instances.size(); i++)
            if (_wcsicmp(m_store->instances[i].relPath().c_str(), wanted.c_str()) == 0) {
                m_store->deleted.push_back(wanted);
                m_store->instances.erase(m_store->instances.begin() + i);
                return WBEM_S_NO_ERROR;
            }
        return WBEM_E_NOT_FOUND;
    }

    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                            IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**,
                                        IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*,
                                              IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*,
                                               IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*,
                                                      IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                             IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                    IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                         IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                         IWbemClassObject**, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                              IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }

private:
    // Every listing and deletion through these services reads and changes this one store, the same
    // one the test holds.
    std::shared_ptr<FakeWmiStore> m_store;
};
