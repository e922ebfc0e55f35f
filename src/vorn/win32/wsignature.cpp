#include "win32/wsignature.h"

#include "t_handle.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <mscat.h>

#include <string>
#include <vector>

namespace {

volatile LONG verifications = 0;

// The verification functions, loaded when first needed: a system without
// them (the oldest 9x systems have no wintrust.dll) still runs the program,
// and its files' signers are unknown.
struct TrustApi {
    decltype(&WinVerifyTrust) verifyTrust = nullptr;
    decltype(&WTHelperProvDataFromStateData) provData = nullptr;
    decltype(&WTHelperGetProvSignerFromChain) provSigner = nullptr;
    decltype(&CryptCATAdminAcquireContext) catAcquire = nullptr;
    decltype(&CryptCATAdminReleaseContext) catRelease = nullptr;
    decltype(&CryptCATAdminCalcHashFromFileHandle) catHash = nullptr;
    decltype(&CryptCATAdminEnumCatalogFromHash) catEnum = nullptr;
    decltype(&CryptCATAdminReleaseCatalogContext) catReleaseCatalog = nullptr;
    decltype(&CryptCATCatalogInfoFromContext) catInfo = nullptr;
    decltype(&CertGetNameStringA) certName = nullptr;

    bool verifies() const { return verifyTrust && provData && provSigner && certName; }
    bool hasCatalogs() const
    {
        return catAcquire && catRelease && catHash && catEnum && catReleaseCatalog && catInfo;
    }
};

template <class T> void load(HMODULE library, const char* name, T& entry)
{
    entry = library ? (T)(void*)GetProcAddress(library, name) : nullptr;
}

// Loaded once; the libraries stay for the life of the process.
const TrustApi& api()
{
    static TrustApi loaded = [] {
        TrustApi a;
        HMODULE wintrust = LoadLibraryA("wintrust.dll");
        HMODULE crypt32 = LoadLibraryA("crypt32.dll");
        load(wintrust, "WinVerifyTrust", a.verifyTrust);
        load(wintrust, "WTHelperProvDataFromStateData", a.provData);
        load(wintrust, "WTHelperGetProvSignerFromChain", a.provSigner);
        load(wintrust, "CryptCATAdminAcquireContext", a.catAcquire);
        load(wintrust, "CryptCATAdminReleaseContext", a.catRelease);
        load(wintrust, "CryptCATAdminCalcHashFromFileHandle", a.catHash);
        load(wintrust, "CryptCATAdminEnumCatalogFromHash", a.catEnum);
        load(wintrust, "CryptCATAdminReleaseCatalogContext", a.catReleaseCatalog);
        load(wintrust, "CryptCATCatalogInfoFromContext", a.catInfo);
        load(crypt32, "CertGetNameStringA", a.certName);
        return a;
    }();
    return loaded;
}

// A catalog administrator context of the system (CryptCATAdminAcquireContext).
struct tCatAdminTraits {
    typedef HCATADMIN type;
    static HCATADMIN empty() { return nullptr; }
    static bool close(HCATADMIN admin) { return api().catRelease(admin, 0) != 0; }
};
typedef tOwnedHandle<tCatAdminTraits> tCatAdmin;

// A catalog found for a hash; released through the context it came from.
class tCatalogHold {
public:
    tCatalogHold(HCATADMIN admin, HCATINFO info) : m_admin(admin), m_info(info) {}
    ~tCatalogHold()
    {
        if (m_info != nullptr)
            api().catReleaseCatalog(m_admin, m_info, 0);
    }
    tCatalogHold(const tCatalogHold&) = delete;
    tCatalogHold& operator=(const tCatalogHold&) = delete;
    HCATINFO get() const { return m_info; }

private:
    HCATADMIN m_admin;
    HCATINFO m_info;
};

std::wstring widen(const char* text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> wide((size_t)length);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return std::wstring(wide.data());
}

// The name on the certificate that signed, read from the provider's data
// of a verification still open.
void signerName(HANDLE state, tstr& name)
{
    name.assign("");
    CRYPT_PROVIDER_DATA* provider = api().provData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? api().provSigner(provider, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr)
        return;
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    char buffer[512] = "";
    if (certificate != nullptr)
        api().certName(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, sizeof buffer);
    name.assign(buffer);
}

// The error bits of the chain the verification built; ~0 when it has none.
DWORD chainErrors(HANDLE state)
{
    CRYPT_PROVIDER_DATA* provider = api().provData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? api().provSigner(provider, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->pChainContext == nullptr)
        return ~(DWORD)0;
    return signer->pChainContext->TrustStatus.dwErrorStatus;
}

// One WinVerifyTrust call over `data` (file or catalog member): its answer,
// and for an accepted signature the chain's errors and the signer's name.
// The verification's state is closed before it returns.
LONG verify(WINTRUST_DATA& data, tSignature& signature)
{
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // A check at logon must not wait on the network.
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    InterlockedIncrement(&verifications);
    LONG result = api().verifyTrust((HWND)INVALID_HANDLE_VALUE, &action, &data);
    signature.status = (unsigned long)result;
    if (result == ERROR_SUCCESS) {
        DWORD errors = chainErrors(data.hWVTStateData);
        if (errors == CERT_TRUST_NO_ERROR) {
            signature.state = SIGNATURE_VERIFIED;
            signerName(data.hWVTStateData, signature.signer);
        } else {
            signature.state = SIGNATURE_BAD;
            signature.status = errors == ~(DWORD)0 ? (unsigned long)TRUST_E_NO_SIGNER_CERT : errors;
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    api().verifyTrust((HWND)INVALID_HANDLE_VALUE, &action, &data);
    return result;
}

// The answers that mean "no signature here" rather than "a signature that fails".
bool meansUnsigned(LONG result)
{
    return result == TRUST_E_NOSIGNATURE || result == TRUST_E_SUBJECT_FORM_UNKNOWN ||
           result == TRUST_E_PROVIDER_UNKNOWN;
}

// The catalogs of the system's files. Looking a file up costs a hash of the
// whole file, which is wasted where the system keeps no catalog (Wine).
bool systemHasCatalogs()
{
    static const bool has = [] {
        char folder[MAX_PATH];
        UINT length = GetSystemDirectoryA(folder, sizeof folder);
        if (length == 0 || length >= sizeof folder)
            return true;
        std::string pattern = std::string(folder) + "\\catroot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\*.cat";
        WIN32_FIND_DATAA entry;
        tFindHandle find(FindFirstFileA(pattern.c_str(), &entry));
        return find.valid();
    }();
    return has;
}

// The system's files carry no signature of their own: a catalog lists their
// hash. True when a catalog lists the file (the signature then says what it
// answered).
bool verifyByCatalog(const std::wstring& path, tSignature& signature)
{
    if (!api().hasCatalogs() || !systemHasCatalogs())
        return false;
    tFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (!file)
        return false;
    tCatAdmin admin;
    if (!api().catAcquire(admin.put(), nullptr, 0))
        return false;
    DWORD size = 0;
    api().catHash(file.get(), &size, nullptr, 0);
    if (size == 0 || size > 256)
        return false;
    std::vector<BYTE> hash(size);
    if (!api().catHash(file.get(), &size, hash.data(), 0))
        return false;
    tCatalogHold catalog(admin.get(),
                         api().catEnum(admin.get(), hash.data(), size, 0, nullptr));
    if (catalog.get() == nullptr)
        return false;
    CATALOG_INFO info = {};
    info.cbStruct = sizeof info;
    if (!api().catInfo(catalog.get(), &info, 0))
        return false;
    // The catalog names its members by their hash in upper-case hexadecimal.
    std::wstring tag;
    static const wchar_t digits[] = L"0123456789ABCDEF";
    for (BYTE byte : hash) {
        tag += digits[byte >> 4];
        tag += digits[byte & 15];
    }
    WINTRUST_CATALOG_INFO member = {};
    member.cbStruct = sizeof member;
    member.pcwszCatalogFilePath = info.wszCatalogFile;
    member.pcwszMemberFilePath = path.c_str();
    member.pcwszMemberTag = tag.c_str();
    member.pbCalculatedFileHash = hash.data();
    member.cbCalculatedFileHash = size;
    member.hMemberFile = file.get();
    WINTRUST_DATA data = {};
    data.dwUnionChoice = WTD_CHOICE_CATALOG;
    data.pCatalog = &member;
    LONG result = verify(data, signature);
    if (result != ERROR_SUCCESS)
        signature.state = SIGNATURE_BAD;
    signature.fromCatalog = true;
    return true;
}

} // namespace

bool WSIG_verifyFile(const char* path, tSignature& signature)
{
    signature = tSignature();
    std::wstring wide = widen(path ? path : "");
    if (wide.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        signature.state = SIGNATURE_UNREADABLE;
        return false;
    }
    if (!api().verifies())
        return false; // UNKNOWN: the system cannot tell
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = wide.c_str();
    WINTRUST_DATA data = {};
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    LONG result = verify(data, signature);
    if (result == ERROR_SUCCESS)
        return true;
    if (meansUnsigned(result)) {
        tSignature byCatalog;
        if (verifyByCatalog(wide, byCatalog)) {
            signature = byCatalog;
            return true;
        }
        signature.state = SIGNATURE_NONE;
        return true;
    }
    if (result == (LONG)ERROR_SHARING_VIOLATION || result == (LONG)ERROR_ACCESS_DENIED ||
        result == (LONG)HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ||
        result == (LONG)HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) {
        signature.state = SIGNATURE_UNREADABLE;
        return false;
    }
    signature.state = SIGNATURE_BAD;
    return true;
}

bool WSIG_fileVersion(const char* path, tstr& version)
{
    version.assign("");
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    version.format(
        "%lx%08lx-%lx%08lx-%lx%08lx", (unsigned long)data.nFileSizeHigh, (unsigned long)data.nFileSizeLow,
        (unsigned long)data.ftLastWriteTime.dwHighDateTime, (unsigned long)data.ftLastWriteTime.dwLowDateTime,
        (unsigned long)data.ftCreationTime.dwHighDateTime, (unsigned long)data.ftCreationTime.dwLowDateTime);
    return true;
}

unsigned long WSIG_verificationCount()
{
    return (unsigned long)verifications;
}
