#include "tools/catalog/collect.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tools/base/interrupt.h"
#include "tools/base/sha256.h"
#include "tools/views/run_index.h"

namespace orvane::tools::catalog {

namespace fs = std::filesystem;

namespace {

const ServiceAccess* ServiceOf(const std::vector<ServiceAccess>& services, const std::string& url) {
    for (const ServiceAccess& service : services) {
        if (service.url == url) return &service;
    }
    return nullptr;
}

int64_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

bool Matches(const std::string& path, const CatalogFile& file) {
    std::string digest, problem;
    return SizeOf(path) == file.size && FileSha256(path, -1, &digest, &problem) &&
           digest == file.sha256;
}

// Appends the file's bytes from the part's size on to the part; false, with the reason,
// when the service does not answer or the transfer breaks off.
bool Fetch(const ServiceAccess& service, const CatalogFile& file, const std::string& part,
           int timeoutMs, CollectReport* report, std::string* problem) {
    const int64_t have = std::max<int64_t>(SizeOf(part), 0);
    if (have >= file.size) return true;
    HttpUrl url = service.address;
    url.target = "/api/runs/" + QueryValue(file.runId) + "/file?module=" + QueryValue(file.module) +
                 "&path=" + QueryValue(file.path);
    HttpGetAsk ask;
    ask.accept = "application/octet-stream";
    ask.from = have;
    std::unique_ptr<HttpGet> get = HttpGet::Open(url, service.token, timeoutMs, problem, ask);
    if (!get) return false;
    // A server that sends the whole file (200) starts the part again.
    std::unique_ptr<FILE, int (*)(FILE*)> out(
        std::fopen(part.c_str(), get->status() == 206 ? "ab" : "wb"), std::fclose);
    if (!out) {
        *problem = "cannot write " + part;
        return false;
    }
    uint8_t bytes[64 * 1024];
    for (;;) {
        // Ctrl-C leaves the part as it is: the next collect goes on from its size.
        if (Interrupted()) {
            *problem = "interrupted; the next collect resumes from " +
                       std::to_string(SizeOf(part)) + " bytes";
            return false;
        }
        const long n = get->Read(bytes, sizeof bytes);
        if (n == 0) return true;
        if (n < 0) {
            *problem = get->error();
            return false;
        }
        if (std::fwrite(bytes, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
            *problem = "cannot write " + part;
            return false;
        }
        report->bytes += n;
    }
}

// Copies the file to `target` through its part and verifies it: true when the copy is
// whole and its checksum the catalog's.
bool CopyAndVerify(const ServiceAccess& service, const CatalogFile& file, const std::string& target,
                   int timeoutMs, CollectReport* report, std::string* problem) {
    const std::string part = target + ".part";
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Fetch(service, file, part, timeoutMs, report, problem)) return false;
        if (Matches(part, file)) {
            std::error_code error;
            fs::rename(part, target, error);
            if (error) {
                *problem = "cannot rename " + part + ": " + error.message();
                return false;
            }
            if (attempt > 0) ++report->copiedAgain;
            return true;
        }
        // A part resumed from bytes that were not the file's: the whole file again.
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    *problem = "the copy's checksum differs from the service's twice";
    return false;
}

}  // namespace

std::string CopyPath(const std::string& to, const CatalogFile& file) {
    HttpUrl address;
    const std::string host = ParseHttpUrl(file.service, &address).empty()
                                 ? address.host + "_" + std::to_string(address.port)
                                 : "";
    const std::string run = "run-" + file.runId;
    if (host.empty() || !IsPlainRelativeFolder(run) || !IsPlainRelativeFolder(file.module) ||
        !IsPlainRelativeFolder(file.path)) {
        return "";
    }
    return (fs::path(to) / host / run / file.module / file.path).string();
}

bool Collect(CatalogStore& store, const std::vector<ServiceAccess>& services, const std::string& to,
             int timeoutMs, bool recheck, CollectReport* report, std::string* error) {
    std::vector<std::string> urls;
    for (const ServiceAccess& service : services) urls.push_back(service.url);
    std::vector<CatalogFile> files;
    if (!store.FilesToCollect(urls, &files, error, recheck)) return false;
    for (const CatalogFile& file : files) {
        if (Interrupted()) break;
        const ServiceAccess* service = ServiceOf(services, file.service);
        const std::string target = CopyPath(to, file);
        const std::string name =
            file.service + " run " + file.runId + " " + file.module + "/" + file.path;
        std::string problem = !service         ? "its service is not among those given"
                              : target.empty() ? "its names are not plain relative names"
                                               : "";
        std::error_code made;
        if (problem.empty()) {
            fs::create_directories(fs::path(target).parent_path(), made);
            if (made) problem = "cannot make the folder for " + target + ": " + made.message();
        }
        // A stored copy that still matches needs no transfer; one that differs is replaced.
        const bool whole = problem.empty() && Matches(target, file);
        if (whole && file.verified) {
            ++report->rechecked;
            continue;
        }
        if (problem.empty() && !whole) {
            if (file.verified) ++report->copiedAgain;
            fs::remove(target, made);
            CopyAndVerify(*service, file, target, timeoutMs, report, &problem);
        }
        if (!problem.empty()) {
            // A verified copy found changed and not copied again whole is no longer verified.
            if (file.verified && !store.MarkCopy(file, target, false, error)) return false;
            report->problems.push_back(name + ": " + problem);
            continue;
        }
        if (!store.MarkCopy(file, target, true, error)) return false;
        ++report->verified;
    }
    return true;
}

}  // namespace orvane::tools::catalog
