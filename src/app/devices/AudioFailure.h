#pragma once

#include "app/devices/AudioControlError.h"
#include "app/devices/AudioDeviceMissingError.h"
#include "runtime/OneOf.h"

namespace wyndlark {

// Why an audio operation failed: the device is not connected, or a step was refused.
class AudioFailure : public runtime::OneOf<AudioDeviceMissingError, AudioControlError> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
