// The cadence of a sample stream: how long the module lets pass between its sends, as the
// receives of the acquisition saw it. The drain after a stop waits for a quiet time that
// follows it, so that a module at a low rate, which sends seldom, is not taken for done
// between two of its sends.
#pragma once

namespace orvane::logger {

class StreamCadence {
public:
    // The quiet time that ends a drain: twice the longest recent gap between receives,
    // within these bounds.
    static constexpr double kMinQuietMs = 50.0;
    static constexpr double kMaxQuietMs = 1000.0;

    // A receive at `nowMs` (any monotonic milliseconds).
    void Saw(double nowMs) {
        if (seen_) {
            gaps_[next_] = nowMs - lastMs_;
            next_ = (next_ + 1) % kGaps;
        }
        seen_ = true;
        lastMs_ = nowMs;
    }

    double QuietWindowMs() const {
        double longest = 0.0;
        for (double gap : gaps_) longest = gap > longest ? gap : longest;
        const double quiet = 2.0 * longest;
        return quiet < kMinQuietMs ? kMinQuietMs : quiet > kMaxQuietMs ? kMaxQuietMs : quiet;
    }

private:
    static constexpr int kGaps = 16;
    double gaps_[kGaps] = {};
    int next_ = 0;
    bool seen_ = false;
    double lastMs_ = 0.0;
};

}  // namespace orvane::logger
