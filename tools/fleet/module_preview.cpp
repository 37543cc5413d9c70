/*
 * Reduces the newest samples of each running module to one small message of per-channel extremes.
 * Update asks the registry for a module's data socket, ReadNewScans copies the scans not yet seen
 * out of the library's tap, and MinMaxOfScans folds them. A Place per run and module carries the
 * reading position from one call to the next, and the samples are kept in whole scans so that a
 * sample's position tells its channel.
 */
#include "tools/fleet/module_preview.h"

#include "OrvaneLogger/orvane.h"

#include <algorithm>
#include <ctime>

namespace orvane::tools::fleet {

// Samples after the last whole scan are ignored: with 2 channels, {3, -1, 5, 2, 0} counts as 2
// scans and gives min [3, -1] and max [5, 2].
Json MinMaxOfScans(const std::vector<int16_t>& samples, int channels) {
    Json least = Json::Array(), most = Json::Array();
    const size_t scans = channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
    for (int c = 0; c < channels && scans > 0; ++c) {
        int16_t low = samples[static_cast<size_t>(c)], high = low;
        for (size_t s = 1; s < scans; ++s) {
            const int16_t value = samples[s * static_cast<size_t>(channels) + c];
            low = std::min(low, value);
            high = std::max(high, value);
        }
        least.Push(static_cast<int64_t>(low));
        most.Push(static_cast<int64_t>(high));
    }
    Json out = Json::Object();
    out.Set("min", least);
    out.Set("max", most);
    return out;
}

namespace {

// The whole scans from `place` on (from the newest half second for a module seen first),
// newest kMaxPreviewScans at most; false when there are none.
bool ReadNewScans(int32_t data, bool known, uint64_t* next, uint32_t* acquisition,
                  std::vector<int16_t>* samples, OrvaneTapRead* read) {
    // With no buffer this call only fills in read, which tells where the ring stands before a size
    // is chosen.
    if (ReadSampleTap(data, 0, nullptr, 0, 0, read) < 0 || read->acquisition == 0 ||
        read->channels == 0)
        return false;
    const uint64_t channels = read->channels;
    const uint64_t newest = read->newestIndex - read->newestIndex % channels;
    uint64_t from = *next;
    if (!known || read->acquisition != *acquisition) {
        // At a rate of 1000 and 4 channels this is 2000 samples, so with newest at 5000 reading
        // begins at 3000. The min keeps the unsigned subtraction from wrapping early in an
        // acquisition.
        const uint64_t halfSecond = std::max<uint64_t>(1, read->sampleRate / 2) * channels;
        from = newest - std::min(newest, halfSecond);
    }
    *acquisition = read->acquisition;
    from = std::max(from, newest - std::min(newest, kMaxPreviewScans * channels));
    *next = std::max(from, newest);
    if (newest <= from) return false;
    samples->resize(static_cast<size_t>(newest - from));
    const int32_t got =
        ReadSampleTap(data, from, samples->data(), static_cast<uint32_t>(newest - from), 0, read);
    // firstIndex, not from, says where the copied samples begin; a start inside a scan would put
    // codes under the wrong channels, so it is refused.
    if (got <= 0 || read->firstIndex % channels != 0) return false;
    samples->resize(static_cast<size_t>(got) - static_cast<size_t>(got) % channels);
    *next = read->firstIndex + samples->size();
    return !samples->empty();
}

}  // namespace

std::vector<ModulePreview> PreviewTracker::Update(const RunRegistry& runs,
                                                  const std::vector<Json>& statuses) {
    std::vector<ModulePreview> previews;
    std::map<std::string, Place> seen;
    for (const Json& status : statuses) {
        if (status["state"].AsString() != "running") continue;
        const std::string id = status["id"].AsString();
        for (const Json& module : status["modules"].items()) {
            const std::string name = module["name"].AsString();
            int refusal = 0;
            std::string problem;
            const int32_t data = runs.LiveDataSocket(id, name, &refusal, &problem);
            if (data < 0) continue;
            const std::string key = id + "/" + name;
            const auto known = seen_.find(key);
            Place place = known != seen_.end() ? known->second : Place{};
            OrvaneTapRead read{};
            const bool fresh = ReadNewScans(data, known != seen_.end(), &place.next,
                                            &place.acquisition, &samples_, &read);
            // Kept even without fresh scans, so the position survives a quiet interval. A module
            // skipped above is missing from seen and counts as new after the swap.
            seen[key] = place;
            if (!fresh) continue;
            const int channels = static_cast<int>(read.channels);
            Json body = MinMaxOfScans(samples_, channels);
            body.Set("run", id);
            body.Set("module", name);
            body.Set("address", module["address"]);
            body.Set("first_scan", read.firstIndex / read.channels);
            body.Set("scans", static_cast<uint64_t>(samples_.size() / read.channels));
            body.Set("rate", read.sampleRate);
            body.Set("time", static_cast<double>(std::time(nullptr)));
            previews.push_back({id, name, body});
        }
    }
    seen_.swap(seen);
    return previews;
}

}  // namespace orvane::tools::fleet
