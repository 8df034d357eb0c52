#pragma once

#include "common/Error.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace compactra {

// Thrown when an input asks for more memory than its budget has left; its own
// kind, so that a step which carries a picture over when the picture alone is
// beyond the decoders' limits still fails the input as a whole here.
class BudgetExceeded : public Error {
public:
    explicit BudgetExceeded(const std::string& what)
        : Error(ErrorKind::LimitExceeded, what + " is too large to process")
    {
    }
};

// The bytes that unpacking and decoding one input may hold at once, whatever its
// entries, pictures and frames claim, so that a few hundred bytes which expand to
// gigabytes fail with a clear description before anything is allocated. Shared by
// the threads of one job.
class MemoryBudget {
public:
    // Enough for the largest picture the decoders take (2^28 pixels of 4 bytes).
    static constexpr std::uint64_t kPerInput = std::uint64_t{1} << 30;

    explicit MemoryBudget(std::uint64_t limit = kPerInput) : m_limit(limit), m_left(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Bytes taken for as long as the hold lives; a hold without a budget counts nothing.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(MemoryBudget* budget) : m_budget(budget) {}
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { release(); }

        // Takes `bytes` more; throws BudgetExceeded naming `what` when they do not fit.
        void add(std::uint64_t bytes, const std::string& what);
        // The same, answering false instead of throwing.
        bool tryAdd(std::uint64_t bytes) noexcept;
        // Gives back `bytes` of what the hold took (at most all of it).
        void give(std::uint64_t bytes) noexcept;
        void release() noexcept;

    private:
        MemoryBudget* m_budget = nullptr;
        std::uint64_t m_bytes = 0;
    };

    // The whole budget, for a caller that sizes its share of it.
    std::uint64_t limit() const { return m_limit; }

    Hold take(std::uint64_t bytes, const std::string& what)
    {
        Hold hold(this);
        hold.add(bytes, what);
        return hold;
    }

private:
    const std::uint64_t m_limit;
    std::atomic<std::uint64_t> m_left;
};

// Makes room in `buffer` (a vector or string whose capacity `hold` counts) for
// `more` elements. The new block is counted before it is made and the old one given
// back after, since both live while the elements move: growth by doubling then
// never holds more than the budget. Where doubling does not fit, a smaller step
// that does is taken, but never one below a sixteenth, which would copy the
// buffer over and over near the limit. Throws BudgetExceeded naming `what`.
template<typename Buffer>
void growWithin(MemoryBudget::Hold& hold, Buffer& buffer, std::size_t more, const std::string& what)
{
    constexpr std::size_t element = sizeof(typename Buffer::value_type);
    const std::size_t old = buffer.capacity();
    if (more <= old - buffer.size())
        return;
    if (more > buffer.max_size() - buffer.size())
        throw BudgetExceeded(what);
    const std::size_t need = buffer.size() + more;
    for (const std::size_t next : {std::max(need, old * 2), std::max(need, old + old / 4), std::max(need, old + old / 16)}) {
        if (hold.tryAdd(std::uint64_t{next} * element)) {
            buffer.reserve(next);
            hold.give(std::uint64_t{old} * element);
            return;
        }
    }
    throw BudgetExceeded(what);
}

} // namespace compactra
