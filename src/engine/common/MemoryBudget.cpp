#include "common/MemoryBudget.h"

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
    if (!m_budget)
        return;
    std::uint64_t left = m_budget->m_left.load();
    do {
        if (bytes > left)
            throw BudgetExceeded(what);
    } while (!m_budget->m_left.compare_exchange_weak(left, left - bytes));
    m_bytes += bytes;
}

void MemoryBudget::Hold::release() noexcept
{
    if (m_budget && m_bytes > 0)
        m_budget->m_left += std::exchange(m_bytes, 0);
}

} // namespace compactra
