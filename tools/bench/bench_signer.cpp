// Benchmark of signer verification: what verifying the signature of a signed
// program costs beside reading the same file, and how many verifications a
// check run makes.
//
//   bench_signer SIGNED_DIR [files]
//
// SIGNED_DIR holds the programs of tests/signing/make_signed_files.sh
// (scripts/bench.sh makes them); its test root is trusted in the current
// user's Root store while the benchmark runs and taken out at its end. The
// benchmark copies signed.exe `files` times (200 by default) into a folder
// of its own, then measures:
//   - the read floor: reading every byte of the copies in 4096-byte blocks;
//   - the first verification of each copy (a new signer book each round);
//   - the recording run of the file scanner over the folder, which verifies
//     each program once to remember its signer, and an unchanged run, which
//     verifies nothing (counted, not timed).
#include "scan/chkFile.h"
#include "main.h"
#include "model/messages.h"
#include "model/product.h"
#include "model/signerBook.h"

#include "t_central.h"
#include "t_count.h"
#include "tprofile.h"
#include "win32/wcrashReport.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int DEFAULT_FILES = 200;
const int RUNS = 5;

double now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// The test root in the current user's Root store; its thumbprint, "" when it could not be added.
std::string trustRoot(const std::string& derFile)
{
    std::vector<BYTE> der;
    FILE* file = fopen(derFile.c_str(), "rb");
    if (file == nullptr)
        return "";
    BYTE block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        der.insert(der.end(), block, block + got);
    fclose(file);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (store == nullptr)
        return "";
    std::string thumbprint;
    PCCERT_CONTEXT added = nullptr;
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), (DWORD)der.size(),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
        BYTE hash[20];
        DWORD size = sizeof hash;
        if (CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, hash, &size))
            for (DWORD i = 0; i < size; ++i) {
                char hex[3];
                snprintf(hex, sizeof hex, "%02X", hash[i]);
                thumbprint += hex;
            }
        CertFreeCertificateContext(added);
    }
    CertCloseStore(store, 0);
    return thumbprint;
}

// The registry key that holds it goes too: deleting from the store alone leaves it there under Wine.
void untrustRoot(const std::string& thumbprint)
{
    if (thumbprint.empty())
        return;
    std::string key = "Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + thumbprint;
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

void removeTree(const std::string& path)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

double readAll(const std::vector<std::string>& files)
{
    std::vector<char> block(4096);
    double start = now();
    for (const std::string& path : files) {
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        while (ReadFile(file, block.data(), (DWORD)block.size(), &got, nullptr) && got > 0) {
        }
        CloseHandle(file);
    }
    return now() - start;
}

class BenchMain : public Main {
public:
    BenchMain()
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.quick = true;
    }
    ~BenchMain() override
    {
        for (Problem* problem : m_problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
        m_problems.clear();
    }
};

// One run of the file scanner over the folder; the verifications it made.
unsigned long scanRun()
{
    BenchMain main;
    FileScanner scanner(main, true);
    scanner.run();
    return main.m_signers.verifications();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_signer SIGNED_DIR [files]\n");
        return 2;
    }
    std::string signedDir = argv[1];
    int count = argc > 2 ? atoi(argv[2]) : DEFAULT_FILES;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string tag = std::to_string(GetCurrentProcessId());
    std::string folder = std::string(temp) + "orvane_bench_signer_" + tag;
    std::string appData = std::string(temp) + "orvane_bench_signer_appdata_" + tag;
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA(appData.c_str(), nullptr);
    SetEnvironmentVariableA("AppData", appData.c_str());
    VORN_installCrashReport();
    VORN_setProductNames(PRODUCT_MAKER, PRODUCT_NAME, PRODUCT_NAME);
    installDefaultMessages();
    VORN_Init("bench", "Orvane", "bench_signer.exe", "1.501*");

    // Trusted before the first verification: the store is read once per process.
    std::string thumbprint = trustRoot(signedDir + "\\root.der");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "\\program" + std::to_string(i) + ".exe";
        if (CopyFileA((signedDir + "\\signed.exe").c_str(), path.c_str(), FALSE))
            files.push_back(path);
    }
    printf("%d signed programs in %s; test root %s\n", (int)files.size(), folder.c_str(),
           thumbprint.empty() ? "NOT trusted" : "trusted");
    if (files.empty() || thumbprint.empty()) {
        fprintf(stderr, "bench_signer: no signed programs in %s, or its root could not be trusted\n",
                signedDir.c_str());
        untrustRoot(thumbprint);
        VORN_Term();
        removeTree(folder);
        removeTree(appData);
        return 1;
    }

    double bestRead = 0, bestVerify = 0;
    int verified = 0;
    for (int round = 0; round < RUNS; ++round) {
        double read = readAll(files);
        SignerBook book;
        double start = now();
        verified = 0;
        for (const std::string& path : files)
            if (book.signatureOf(path.c_str()).state == SIGNATURE_VERIFIED)
                ++verified;
        double verify = now() - start;
        if (round == 0 || read < bestRead)
            bestRead = read;
        if (round == 0 || verify < bestVerify)
            bestVerify = verify;
    }
    printf("verified %d of %d; %.2f ms per file (reading one: %.3f ms)\n", verified, (int)files.size(),
           files.empty() ? 0.0 : bestVerify * 1000 / files.size(),
           files.empty() ? 0.0 : bestRead * 1000 / files.size());
    printf("@bench|first verification of %d signed files|%.6f|%.6f|read of the same files\n",
           (int)files.size(), bestVerify, bestRead);

    {
        tProfile specs(PF_INI, "MonitoredFiles", nullptr);
        specs.clear();
        specs.setString("0001", (folder + "\\*").c_str());
    }
    unsigned long recording = scanRun();
    unsigned long unchanged = scanRun();
    printf("@count|verifications of the recording run (%d programs)|%lu\n", (int)files.size(), recording);
    printf("@count|verifications of an unchanged run|%lu\n", unchanged);

    for (const std::string& path : files)
        DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
    untrustRoot(thumbprint);
    VORN_Term();
    removeTree(appData);
    return 0;
}
