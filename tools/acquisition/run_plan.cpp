/*
 * Builds the checked plan of a run, from JSON or from the command line's options. PlanFromJson
 * reads the top-level settings over the given base, copies the result for each entry of "modules"
 * and lets the entry's own settings replace the copied ones. PlanFromCommandLine hands a run file
 * to PlanFromJson, or else makes one module per address. Both paths end in CheckPlan, and the
 * caller's plan is assigned only once that has passed, so a refused plan leaves it unchanged.
 */
#include "tools/acquisition/run_plan.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/records/sample_files.h"

namespace orvane::tools {

namespace {

// As many as one host logs well (the benchmarks run 16 at full speed); a request cannot
// have the service connect to thousands.
constexpr size_t kMaxModules = 64;

// A whole-number setting and where it goes.
struct IntegerField {
    const char* key;
    // Both limits are included. They must fit an int, because the accepted value is stored as one.
    int64_t low, high;
    // Gives the address of the setting inside the options passed in, so one table serves the run's
    // options and each module's copy.
    int* (*field)(RunOptions&);
};

// The settings a module may have of its own; at the top of a run file they are the
// defaults for every module.
const IntegerField kModuleIntegers[] = {
    {"channels", ORVANE_CHANNELS_MIN, ORVANE_CHANNELS_MAX,
     [](RunOptions& o) { return &o.channels; }},
    {"rate", ORVANE_RATE_MIN, ORVANE_RATE_MAX, [](RunOptions& o) { return &o.rate; }},
    {"gain", ORVANE_CODE_MIN, ORVANE_CODE_MAX, [](RunOptions& o) { return &o.gain; }},
    {"trigger", ORVANE_CODE_MIN, ORVANE_CODE_MAX, [](RunOptions& o) { return &o.trigger; }},
    {"scan_mode", ORVANE_CODE_MIN, ORVANE_CODE_MAX, [](RunOptions& o) { return &o.scanMode; }},
    {"acq_mode", 0, 3, [](RunOptions& o) { return &o.acqMode; }},
    {"command_port", ORVANE_PORT_MIN, ORVANE_PORT_MAX,
     [](RunOptions& o) { return &o.module.commandPort; }},
    {"data_port", ORVANE_PORT_MIN, ORVANE_PORT_MAX,
     [](RunOptions& o) { return &o.module.dataPort; }},
};
// The settings of the whole run, at the top only.
const IntegerField kRunIntegers[] = {
    {"file_minutes", 0, 35791, [](RunOptions& o) { return &o.fileMinutes; }},
    {"folder_mode", 0, 6, [](RunOptions& o) { return &o.folderMode; }},
};
// These keys are read one by one in PlanFromJson. The list only makes OnlyKnown accept them, so a
// new key needs an entry here as well as the code that reads it.
const char* const kRunOthers[] = {"folder",        "scans", "seconds", "file_mib",
                                  "stall_seconds", "fast",  "modules"};
// At the top of a run file "address" and "name" are taken out again by KnownKeys; the others may
// stand there as defaults.
const char* const kModuleOthers[] = {"address", "name", "connect_timeout", "calibration", "scales"};

// Reads settings from one JSON object with their checks. A key that is absent leaves its target
// untouched, which is how defaults survive. After the first failure every further read does
// nothing, so callers can make a row of calls and test ok() once at the end.
class FieldReader {
public:
    // `where` is put before the key in messages: with "modules[2]." a bad rate is reported as
    // "modules[2].rate: ...". The object is held by reference and must outlive the reader.
    FieldReader(const Json& object, std::string where, std::string* error)
        : object_(object), where_(std::move(where)), error_(error) {}

    // The error string is also the state, so it must be empty when the reader is made; text left
    // in it would turn off every read.
    bool ok() const { return error_->empty(); }

    void Integer(const IntegerField& field, RunOptions* options) {
        const Json& value = object_[field.key];
        if (!ok() || !object_.Has(field.key)) return;
        const double number = value.AsNumber(std::nan(""));
        // JSON numbers are read as doubles, so 1000.0 passes as a whole number and 2.5 does not.
        // The range is checked before the cast to int, which could not hold every double.
        if (value.type() != Json::Type::kNumber || number != std::floor(number) ||
            number < static_cast<double>(field.low) || number > static_cast<double>(field.high)) {
            Fail(field.key, "must be a whole number from " + std::to_string(field.low) + " to " +
                                std::to_string(field.high));
            return;
        }
        *field.field(*options) = static_cast<int>(number);
    }

    void Number(const char* key, double low, double high, double* out) {
        const Json& value = object_[key];
        if (!ok() || !object_.Has(key)) return;
        // Written as negated comparisons so that a NaN, for which every comparison is false, is
        // refused too.
        if (value.type() != Json::Type::kNumber || !(value.AsNumber() >= low) ||
            !(value.AsNumber() <= high)) {
            char range[96];
            std::snprintf(range, sizeof range, "must be a number from %g to %g", low, high);
            Fail(key, range);
            return;
        }
        *out = value.AsNumber();
    }

    void Text(const char* key, std::string* out) {
        const Json& value = object_[key];
        if (!ok() || !object_.Has(key)) return;
        if (value.type() != Json::Type::kString || value.AsString().empty()) {
            Fail(key, "must be a text that is not empty");
            return;
        }
        *out = value.AsString();
    }

    void Flag(const char* key, bool* out) {
        const Json& value = object_[key];
        if (!ok() || !object_.Has(key)) return;
        if (value.type() != Json::Type::kBool) {
            Fail(key, "must be true or false");
            return;
        }
        *out = value.AsBool();
    }

    // The channels' scales: "scales", a list as a calibration file's "channels", or
    // "calibration", the path of a calibration file (relative to the current folder).
    void Scales(RunOptions* options) {
        if (!ok()) return;
        std::string why;
        // Having both is refused, as neither has a rank over the other. With neither key, the
        // scales already in the options stay.
        if (object_.Has("scales") && object_.Has("calibration")) {
            Fail("scales", "and calibration both give the scales; give one of them");
        } else if (object_.Has("scales") &&
                   !ChannelScales::FromJson(object_["scales"], "the run file", &options->scales,
                                            &why)) {
            Fail("scales", why);
        } else if (object_.Has("calibration")) {
            std::string path;
            Text("calibration", &path);
            // Text may have refused the path just above; ok() then keeps the file from being read
            // with an empty one.
            if (ok() && !ReadCalibrationFile(path, &options->scales, &why))
                Fail("calibration", why);
        }
    }

    // Refuses keys that are not in the lists: a misspelt setting would be ignored unseen.
    void OnlyKnown(const std::vector<std::string>& known) {
        for (const std::string& key : object_.keys()) {
            if (!ok()) return;
            bool found = false;
            for (const std::string& k : known) found = found || k == key;
            if (!found) Fail(key, "is not a setting of a run");
        }
    }

    void Fail(const std::string& key, const std::string& why) {
        // Keeps the first message, which is the one nearest to the cause.
        if (ok()) *error_ = where_ + key + ": " + why;
    }

private:
    const Json& object_;
    std::string where_;
    std::string* error_;
};

// Used for the top of the file and for each module alike, so the same keys and ranges hold in both
// places.
void ReadModuleSettings(FieldReader* reader, RunOptions* options) {
    for (const IntegerField& field : kModuleIntegers) reader->Integer(field, options);
    reader->Number("connect_timeout", 0.1, 3600.0, &options->module.connectTimeout);
    reader->Scales(options);
}

std::vector<std::string> KnownKeys(bool top) {
    std::vector<std::string> keys;
    for (const IntegerField& field : kModuleIntegers) keys.emplace_back(field.key);
    keys.insert(keys.end(), std::begin(kModuleOthers), std::end(kModuleOthers));
    if (top) {
        for (const IntegerField& field : kRunIntegers) keys.emplace_back(field.key);
        keys.insert(keys.end(), std::begin(kRunOthers), std::end(kRunOthers));
        // The module's own fields are not defaults for all.
        keys.erase(std::find(keys.begin(), keys.end(), "address"));
        // Both erasures rely on the key being in kModuleOthers: find would otherwise give end(),
        // which erase must not be given.
        keys.erase(std::find(keys.begin(), keys.end(), "name"));
    }
    return keys;
}

// A name that is safe as the name of a folder on every system: letters, digits and
// "-_.", not starting with a dot.
bool IsFolderName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    // Unsigned, because isalnum is undefined for a negative char, such as a byte of a UTF-8
    // letter.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

// Checks what one module alone cannot: a target in whole scans, names and addresses
// given once.
bool CheckPlan(RunPlan* plan, std::string* error) {
    // An endpoint is an address with its command port, so one address may serve several modules on
    // different command ports.
    std::set<std::string> names, endpoints;
    for (size_t i = 0; i < plan->modules.size(); ++i) {
        ModulePlan& module = plan->modules[i];
        const std::string where = "modules[" + std::to_string(i) + "]";
        // The default comes from the address alone. Two unnamed modules on one address with
        // different command ports thus get the same name and are refused below until they are
        // given names.
        if (module.name.empty()) module.name = FileTagForAddress(module.options.module.target());
        if (!IsFolderName(module.name)) {
            *error = where + ".name: \"" + module.name +
                     "\" must be letters, digits and -_. (it names the module's folder)";
            return false;
        }
        if (!names.insert(module.name).second) {
            *error = where + ".name: \"" + module.name + "\" is the name of another module";
            return false;
        }
        // Checked only now because the scales and the channel count may each come from the top or
        // from the module; here both have their final values. An empty text means that the scales
        // fit.
        const std::string beyond =
            module.options.scales.BeyondChannels(module.options.channels, where + ".scales");
        if (!beyond.empty()) {
            *error = beyond;
            return false;
        }
        const ModuleOptions& m = module.options.module;
        if (!endpoints.insert(m.target() + ":" + std::to_string(m.commandPort)).second) {
            *error = where + ".address: " + m.target() + " (command port " +
                     std::to_string(m.commandPort) + ") is given twice";
            return false;
        }
    }
    // An empty list passes the loop above untouched, so it needs a check of its own.
    if (plan->modules.empty()) {
        *error = "modules: a run needs at least one module";
        return false;
    }
    if (plan->modules.size() > kMaxModules) {
        *error = "modules: a run takes at most " + std::to_string(kMaxModules) + " modules";
        return false;
    }
    return true;
}

}  // namespace

bool ConsecutiveLoopbackAddresses(const std::string& first, int count,
                                  std::vector<std::string>* addresses, std::string* error) {
    uint32_t ip = 0;
    if (!platform::ParseIpv4(first.c_str(), &ip)) {
        *error = first + " is not a dotted IPv4 address";
        return false;
    }
    // ParseIpv4 gives network order: the first byte is the lowest.
    const uint32_t host = (ip & 0xFFu) << 24 | (ip & 0xFF00u) << 8 | (ip >> 8 & 0xFF00u) | ip >> 24;
    // Emptied first, so old entries never mix with the new. After a failure further down, the list
    // holds the addresses made up to that point.
    addresses->clear();
    for (int i = 0; i < count; ++i) {
        const uint32_t a = host + static_cast<uint32_t>(i);
        if ((a >> 24) != 127 || (host >> 24) != 127) {
            *error = "the simulated modules need loopback addresses (127.x.y.z): " +
                     std::to_string(count) + " from " + first + " do not fit";
            return false;
        }
        addresses->push_back(std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 0xFF) + "." +
                             std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a & 0xFF));
    }
    return true;
}

bool PlanFromJson(const Json& json, const RunOptions& base, RunPlan* plan, std::string* error) {
    // FieldReader takes any text in `error` as an earlier failure, so text from a previous call
    // must go first.
    error->clear();
    if (json.type() != Json::Type::kObject) {
        *error = "a run is a JSON object";
        return false;
    }
    RunPlan p;
    p.run = base;
    FieldReader top(json, "", error);
    // Comes before the values are read, so a misspelt key is the first thing reported.
    top.OnlyKnown(KnownKeys(true));
    for (const IntegerField& field : kRunIntegers) top.Integer(field, &p.run);
    // The table allows the range 0 to 6, which cannot leave out a value in the middle. Tested only
    // when the JSON gives the key, so a mode taken from the base is not judged here.
    if (top.ok() && json.Has("folder_mode") && p.run.folderMode == 5) {
        top.Fail("folder_mode", "must be 0, 1, 2, 3, 4 or 6");
    }
    top.Text("folder", &p.run.folder);
    // Read through a double because Number stores one. It starts with the base's value, so an
    // absent key keeps that. The upper limit is 2^60, which a double holds exactly and uint64_t
    // can take.
    double scans = static_cast<double>(p.run.scans);
    top.Number("scans", 0, 1152921504606846976.0, &scans);
    if (top.ok() && scans != std::floor(scans)) top.Fail("scans", "must be a whole number");
    p.run.scans = static_cast<uint64_t>(scans);
    // A run file has no key for a target in samples, so one from the base is dropped and only
    // "scans" and "seconds" set the run's target.
    p.run.target = 0;
    top.Number("seconds", 0.0, 1e9, &p.run.seconds);
    top.Number("stall_seconds", 0.1, 1e6, &p.run.stallSeconds);
    top.Number("file_mib", 0.0, kMaxFileMib, &p.run.fileMib);
    // Closes the gap that the range 0 to kMaxFileMib leaves open: 0 passes as no limit, 0.05 is
    // refused.
    if (top.ok() && p.run.fileMib > 0.0 && p.run.fileMib < kMinFileMib)
        top.Fail("file_mib", "must be 0 (no size limit) or at least 0.1");
    top.Flag("fast", &p.run.module.fast);
    // Must come before the loop over the modules, which copies p.run: with a rate of 1000 here and
    // 500 in one entry, that module gets 500 and the others 1000.
    ReadModuleSettings(&top, &p.run);
    if (!top.ok()) return false;
    const Json& modules = json["modules"];
    if (modules.type() != Json::Type::kArray) {
        top.Fail("modules", "must be a list of modules, each an object with an \"address\"");
        return false;
    }
    for (size_t i = 0; i < modules.items().size(); ++i) {
        const Json& entry = modules.items()[i];
        const std::string where = "modules[" + std::to_string(i) + "]";
        if (entry.type() != Json::Type::kObject) {
            *error = where + ": must be an object with an \"address\"";
            return false;
        }
        ModulePlan module;
        module.options = p.run;
        FieldReader reader(entry, where + ".", error);
        reader.OnlyKnown(KnownKeys(false));
        // The address must be in the entry itself. Without this check, one carried over from the
        // base would be used unnoticed.
        if (!entry.Has("address")) reader.Fail("address", "is missing");
        reader.Text("address", &module.options.module.address);
        reader.Text("name", &module.name);
        ReadModuleSettings(&reader, &module.options);
        // One test covers all the reads above, since they stop at the first failure.
        if (!reader.ok()) return false;
        p.modules.push_back(std::move(module));
    }
    if (!CheckPlan(&p, error)) return false;
    *plan = std::move(p);
    return true;
}

bool PlanFromCommandLine(const RunOptions& options, RunPlan* plan, std::string* error) {
    if (!options.runFile.empty()) {
        std::ifstream in(options.runFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Json json;
        std::string why;
        // When the file did not open, Parse is not called and `why` stays empty, so the message
        // then has no reason after the file's name.
        if (!in || !Json::Parse(text.str(), &json, &why)) {
            *error =
                "cannot read the run file " + options.runFile + (why.empty() ? "" : ": " + why);
            return false;
        }
        // The command line's options are the base, so what the file leaves out comes from them.
        // Errors get the file's name in front, as in "run.json: modules[1].rate: ...".
        if (!PlanFromJson(json, options, plan, &why)) {
            *error = options.runFile + ": " + why;
            return false;
        }
        // A run file settles the list of modules: addresses and a module count from the command
        // line are not looked at.
        return true;
    }
    RunPlan p;
    p.run = options;
    std::vector<std::string> addresses = options.addresses;
    const bool embedded = addresses.empty();
    if (embedded &&
        !ConsecutiveLoopbackAddresses(options.module.embeddedAddress, std::max(options.modules, 1),
                                      &addresses, error)) {
        return false;
    }
    for (const std::string& address : addresses) {
        ModulePlan module;
        module.options = options;
        if (embedded) {
            // Cleared so that a simulated module does not also carry a real module's address.
            module.options.module.address.clear();
            module.options.module.embeddedAddress = address;
        } else {
            module.options.module.address = address;
        }
        p.modules.push_back(std::move(module));
    }
    // Also fills in the names, which are never set on this path, from the addresses. An address
    // given twice is therefore refused as a repeated name.
    if (!CheckPlan(&p, error)) return false;
    *plan = std::move(p);
    return true;
}

}  // namespace orvane::tools
