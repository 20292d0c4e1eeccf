#pragma once

#include "app/lid/DockerEndpointError.h"
#include "app/process/CommandError.h"
#include "app/sleep/SleepGuardError.h"
#include "runtime/OneOf.h"

namespace wyndlark {

// Why a check of Docker Desktop gave no answer: the docker command could not run or overran its
// time-out, the socket is not Docker Desktop's, or the command failed (its text, status and error
// output, as a failed command of the sleep guards is told).
class DockerProbeError : public runtime::OneOf<CommandError, DockerEndpointError, SleepGuardError> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
