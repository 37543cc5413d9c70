/*
 * Turns the volts and code options into a SampleScale through ScaleOf.
 */
#include "tools/records/file_input_options.h"

namespace orvane::tools {

SampleScale FileInputOptions::Scale() const {
    return ScaleOf(volts, unsignedCodes);
}

}  // namespace orvane::tools
