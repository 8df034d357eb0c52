/*
 * Keeps each Hold's count of bytes in step with its MemoryBudget's shared atomic total of bytes
 * left: adding subtracts from that total, and giving or releasing returns to it. Moves carry the
 * count over, so only one Hold ever returns it.
 */
#include "common/MemoryBudget.h"

#include <algorithm>
#include <utility>

namespace compactra {

MemoryBudget::Hold::Hold(Hold&& other) noexcept
    : m_budget(other.m_budget)
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

MemoryBudget::Hold& MemoryBudget::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = other.m_budget;
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Hold::add(std::uint64_t bytes, const std::string& what)
{
    if (!tryAdd(bytes))
        throw BudgetExceeded(what);
}

bool MemoryBudget::Hold::tryAdd(std::uint64_t bytes) noexcept
{
    if (!m_budget)
        return true;
    // On failure compare_exchange_weak reloads `left`, so the check is made again against the
    // current total. With 100 left and two threads each asking 60, one leaves 40 and the other
    // sees 40 and gets false.
    std::uint64_t left = m_budget->m_left.load();
    do {
        if (bytes > left)
            return false;
    } while (!m_budget->m_left.compare_exchange_weak(left, left - bytes));
    m_bytes += bytes;
    return true;
}

void MemoryBudget::Hold::give(std::uint64_t bytes) noexcept
{
    // Never returns more than this hold took: give(500) with 200 held returns 200.
    bytes = std::min(bytes, m_bytes);
    if (m_budget && bytes > 0) {
        m_budget->m_left += bytes;
        m_bytes -= bytes;
    }
}

void MemoryBudget::Hold::release() noexcept
{
    if (m_budget && m_bytes > 0)
        m_budget->m_left += std::exchange(m_bytes, 0);
}

} // namespace compactra
