#pragma once

#include "common/Error.h"

#include <cstdint>

namespace compactra {

// What a running job tells its owner and hears from it: how far it is, and whether
// to stop. Jobs call it from their worker threads; an owner that shows progress
// throttles the reports itself.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void report(std::int64_t done, std::int64_t total) = 0;
    virtual bool cancelled() const = 0;

    // Throws Error(Cancelled) once the owner has asked the job to stop; jobs call it
    // between pictures, pages, entries and blocks.
    void throwIfCancelled() const
    {
        if (cancelled())
            throw Error(ErrorKind::Cancelled, "Cancelled");
    }

    // A sink that hears nothing and never asks a job to stop.
    static ProgressSink& none();
};

} // namespace compactra
