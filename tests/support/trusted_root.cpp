/*
 * The constructor reads a DER certificate, adds it to the current user's Root store and keeps its
 * SHA-1 thumbprint as hex; the thumbprint stays empty on any failure. The destructor finds the
 * certificate by that thumbprint to delete it, then deletes the registry key of that name. inStore
 * checks that same key.
 */
#include "trusted_root.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

const char ROOT_CERTIFICATES[] = "Software\\Microsoft\\SystemCertificates\\Root\\Certificates";

bool readFile(const char* path, std::vector<BYTE>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    BYTE block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    // An empty file counts as a failure, like one that cannot be opened.
    return !bytes.empty();
}

} // namespace

TrustedRoot::TrustedRoot(const char* derFile)
{
    std::vector<BYTE> der;
    if (!readFile(derFile, der))
        return;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (store == nullptr)
        return;
    PCCERT_CONTEXT added = nullptr;
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), (DWORD)der.size(),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
        BYTE hash[20];
        DWORD size = sizeof hash;
        if (CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
            char hex[3];
            for (DWORD i = 0; i < size; ++i) {
                // Two upper-case digits per byte, so the 20 bytes give 40 characters; for example,
                // 0xA9 becomes A9.
                snprintf(hex, sizeof hex, "%02X", hash[i]);
                m_thumbprint += hex;
            }
        }
        CertFreeCertificateContext(added);
    }
    CertCloseStore(store, 0);
}

// Deleting from the system store leaves the certificate in the registry
// under Wine: the registry key that holds it goes too.
TrustedRoot::~TrustedRoot()
{
    if (m_thumbprint.empty())
        return;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (store != nullptr) {
        BYTE hash[20];
        for (int i = 0; i < 20; ++i)
            hash[i] = (BYTE)strtoul(m_thumbprint.substr((size_t)(2 * i), 2).c_str(), nullptr, 16);
        CRYPT_HASH_BLOB blob = {20, hash};
        PCCERT_CONTEXT found =
            CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
        if (found != nullptr)
            CertDeleteCertificateFromStore(found); // frees the context
        CertCloseStore(store, 0);
    }
    std::string key = std::string(ROOT_CERTIFICATES) + "\\" + m_thumbprint;
    // This runs even when the store could not be opened.
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

bool TrustedRoot::inStore(const std::string& thumbprint)
{
    std::string key = std::string(ROOT_CERTIFICATES) + "\\" + thumbprint;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}
