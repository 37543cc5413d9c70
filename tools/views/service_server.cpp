#include "tools/views/service_server.h"

#include "tools/http/access_gate.h"
#include "tools/http/media_type.h"
#include "tools/http/query_numbers.h"
#include "tools/http/serve_address.h"
#include "tools/views/file_answer.h"
#include "tools/views/module_traces.h"
#include "tools/views/page_assets.h"
#include "tools/views/tap_stream.h"

namespace orvane::tools {

namespace {

using live::HttpRequest;
using live::HttpResponse;

void Answer(HttpResponse& res, const ApiAnswer& answer) {
    res.status = answer.status;
    res.Set(answer.body.Write(2) + "\n", "application/json");
}

// A request that changes something: a body only as JSON (which a form or a plain
// cross-site request cannot send without the browser asking first), and from this origin
// when a browser says where it comes from (browsers say so on every cross-site POST).
bool SafeToChange(const HttpRequest& req, HttpResponse& res) {
    const std::string type = req.Header("content-type");
    if ((!req.body.empty() || !type.empty()) && !live::IsMediaType(type, "application/json")) {
        Answer(res, ApiError(415, "send the body as Content-Type: application/json"));
        return false;
    }
    const std::string origin = req.Header("origin");
    if (!origin.empty() && origin != "http://" + req.Header("host")) {
        Answer(res, ApiError(403, "requests from another origin are not answered"));
        return false;
    }
    return true;
}

const char* const kPagePaths[] = {"/", "/runs.js", "/runs.css"};

bool IsPageAsset(const std::string& path) {
    for (const char* page : kPagePaths) {
        if (path == page) return true;
    }
    return false;
}

// The run's id in "/api/runs/ID" or "/api/runs/ID/ACTION", and ACTION; false for other paths.
bool RunPath(const std::string& path, std::string* id, std::string* action) {
    const std::string prefix = "/api/runs/";
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('/');
    *id = rest.substr(0, slash);
    *action = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (id->empty() || id->size() > 9) return false;
    for (char c : *id) {
        if (c < '0' || c > '9') return false;
    }
    return action->find('/') == std::string::npos;
}

}  // namespace

ServiceServer::ServiceServer(RunRegistry& runs) : runs_(runs) {}

void ServiceServer::Traces(const HttpRequest& req, const std::string& id, HttpResponse& res) const {
    LabModuleFiles files;
    ApiAnswer refusal;
    if (!runs_.ModuleFiles(id, req.Query("module"), &files, &refusal)) {
        return Answer(res, refusal);
    }
    TracesRequest traces;
    double width = traces.width;
    for (const std::string& problem :
         {live::QueryNumber(req, "seconds", 0.1, 3600.0, &traces.seconds),
          live::QueryNumber(req, "width", 200, 4000, &width, true),
          live::QueryChannels(req, "channels", files.channels, &traces.shown)}) {
        if (!problem.empty()) return Answer(res, ApiError(400, problem));
    }
    traces.width = static_cast<int>(width);
    res.Set(ModuleTracesSvg(req.Query("module"), files, traces), "image/svg+xml");
}

bool ServiceServer::ListFiles(const std::string& id, std::vector<ServedFile>* files,
                              HttpResponse& res, Json* runFile) {
    const ApiAnswer run = runs_.Get(id);
    if (run.status != 200) {
        Answer(res, run);
        return false;
    }
    std::string problem;
    if (!ListServedFiles(runs_.folder(), run.body, &digests_, files, &problem, runFile)) {
        Answer(res, ApiError(409, problem));
        return false;
    }
    return true;
}

void ServiceServer::Files(const std::string& id, HttpResponse& res) {
    std::vector<ServedFile> files;
    Json runFile;
    if (!ListFiles(id, &files, res, &runFile)) return;
    Json json = Json::Object();
    json.Set("id", id);
    json.Set("files", ServedFilesJson(files));
    json.Set("run_file", runFile);
    Answer(res, {200, json});
}

void ServiceServer::File(const HttpRequest& req, const std::string& id, HttpResponse& res) {
    std::vector<ServedFile> files;
    if (!ListFiles(id, &files, res)) return;
    // The file is the listing's, found by the names the client gave: nothing the client
    // sent becomes a path.
    for (const ServedFile& file : files) {
        if (file.module == req.Query("module") && file.path == req.Query("path")) {
            return AnswerFileRequest(req, file, res);
        }
    }
    Answer(res, ApiError(404,
                         "run " + id + " has no file \"" + req.Query("path") + "\" of module \"" +
                             req.Query("module") + "\"",
                         "path"));
}

ServiceServer::~ServiceServer() {
    Stop();
}

bool ServiceServer::Start(const live::ServeOptions& options, std::string* error) {
    Stop();
    options_ = options;
    if (!server_.Bind(options.address.host, options.address.port, error)) return false;
    Route();
    return server_.Start(
        &routes_, [this](const HttpRequest& req, HttpResponse& res) { return Admit(req, res); },
        live::SafetyHeaders(), error);
}

void ServiceServer::Stop() {
    server_.Drain(std::chrono::seconds(5));
    server_.Stop();
}

bool ServiceServer::Admit(const HttpRequest& req, HttpResponse& res) const {
    int status = 0;
    // The page and its script hold nothing of the runs: they are served to anyone who may
    // reach this machine's service, and ask the user for the token that the API wants.
    const bool page = req.method == "GET" && IsPageAsset(req.path);
    // On loopback, token or not, only requests addressed to this machine: a web site whose
    // name is made to point at 127.0.0.1 gets nothing, not even the page.
    if (live::IsLoopback(options_.address.host) &&
        !live::IsLoopbackHostHeader(req.Header("host"))) {
        Answer(res, ApiError(403, "answers only requests addressed to this machine"));
        return false;
    }
    const std::string problem = page && !options_.token.empty()
                                    ? std::string()
                                    : live::HeaderTokenProblem(options_.token, req, res, &status);
    if (!problem.empty()) {
        Answer(res, ApiError(status, problem));
        return false;
    }
    return req.method != "POST" || SafeToChange(req, res);
}

void ServiceServer::Route() {
    routes_ = live::HttpRoutes();
    routes_.Add("GET", "/api/runs",
                [this](const HttpRequest&, HttpResponse& res) { Answer(res, runs_.List()); });
    // A start waits on its modules, and a stop on the run's end: both answer apart from
    // the server's threads, which go on answering the list, the page and the metrics.
    routes_.AddWaiting("POST", "/api/runs", [this](const HttpRequest& req, HttpResponse& res) {
        Answer(res, runs_.Start(req.body));
    });
    routes_.Add("GET", "/api/defaults",
                [this](const HttpRequest&, HttpResponse& res) { Answer(res, runs_.Defaults()); });
    routes_.Add("GET", "/api/runs/*", [this](const HttpRequest& req, HttpResponse& res) {
        std::string id, action;
        if (RunPath(req.path, &id, &action) && action == "tap") {
            int status = 404;
            std::string problem;
            const int32_t socket = runs_.LiveDataSocket(id, req.Query("module"), &status, &problem);
            if (socket < 0) return Answer(res, ApiError(status, problem));
            return AnswerTapRequest(req, socket, res);
        }
        if (RunPath(req.path, &id, &action) && action == "traces.svg") {
            return Traces(req, id, res);
        }
        if (RunPath(req.path, &id, &action) && action == "files") return Files(id, res);
        if (RunPath(req.path, &id, &action) && action == "file") return File(req, id, res);
        if (!RunPath(req.path, &id, &action) || !action.empty()) {
            return Answer(res, ApiError(404, "no such resource: " + req.path));
        }
        Answer(res, runs_.Get(id));
    });
    // A stop waits for the run's end; a marker and a new file wait for nothing, and are
    // answered by the server's own threads, so that waiting starts and stops never crowd
    // them out.
    routes_.AddWaiting(
        "POST", "/api/runs/*",
        [this](const HttpRequest& req, HttpResponse& res) {
            std::string id, action;
            if (RunPath(req.path, &id, &action) && action == "stop") {
                return Answer(res, runs_.Stop(id));
            }
            if (RunPath(req.path, &id, &action) && action == "markers") {
                return Answer(res, runs_.Mark(id, req.body));
            }
            if (RunPath(req.path, &id, &action) && action == "split") {
                return Answer(res, runs_.Split(id));
            }
            Answer(res, ApiError(404, "no such resource: " + req.path));
        },
        [](const HttpRequest& req) {
            std::string id, action;
            return !RunPath(req.path, &id, &action) || action == "stop";
        });
    for (const char* method : {"GET", "POST"}) {
        routes_.Add(method, "/api/*", [](const HttpRequest& req, HttpResponse& res) {
            Answer(res, ApiError(404, "no such resource: " + req.path));
        });
    }
    routes_.Add("GET", "/metrics", [this](const HttpRequest&, HttpResponse& res) {
        res.Set(runs_.Metrics(), "text/plain; version=0.0.4; charset=utf-8");
    });
    // The page: the list of runs at "/", with its script and style.
    for (const char* path : kPagePaths) {
        const std::string asset = path == std::string("/") ? "/runs" : path;
        routes_.Add("GET", path, [asset](const HttpRequest&, HttpResponse& res) {
            const live::PageAsset* page = live::FindPageAsset(asset);
            res.Set(page->body, page->contentType);
        });
    }
}

}  // namespace orvane::tools
