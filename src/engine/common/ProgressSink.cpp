/*
 * Supplies the one do-nothing sink that none() returns: it drops reports and never asks to cancel.
 */
#include "common/ProgressSink.h"

namespace compactra {

namespace {

class NoProgress final : public ProgressSink {
public:
    void report(std::int64_t, std::int64_t) override { }
    bool cancelled() const override { return false; }
};

} // namespace

ProgressSink& ProgressSink::none()
{
    static NoProgress sink;
    return sink;
}

} // namespace compactra
