/*
 * Buffers archive bytes in memory and writes them with pwrite at file offset `m_flushed`, so every
 * byte is addressed by its absolute position, whether it is still buffered or already on disk.
 * patch() and truncate() act on the buffer when the offset lies inside it and otherwise act on the
 * file. finish() flushes the buffer and commits the AtomicFile.
 */
#include "zip/ArchiveOutput.h"

#include "common/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace compactra::zip {

namespace {

[[noreturn]] void throwIo(const std::string& what)
{
    throw Error(ErrorKind::Io, what + ": " + std::strerror(errno));
}

} // namespace

ArchiveOutput::ArchiveOutput(const std::filesystem::path& target, std::size_t bufferSize)
    : m_file(target)
    , m_capacity(bufferSize)
{
    m_buffer.reserve(m_capacity);
}

void ArchiveOutput::write(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        // Fills the buffer only up to its capacity and flushes it when full, so a span larger than
        // the buffer passes through in writes the size of the buffer.
        const std::size_t take = std::min(bytes.size(), m_capacity - m_buffer.size());
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (m_buffer.size() == m_capacity)
            flush();
    }
}

void ArchiveOutput::patch(std::uint64_t offset, std::span<const std::byte> bytes)
{
    if (offset >= m_flushed) {
        std::memcpy(m_buffer.data() + (offset - m_flushed), bytes.data(), bytes.size());
        return;
    }
    // Flushed first so that buffered bytes after `offset` reach the disk before the overwrite,
    // rather than being written over it later.
    flush();
    if (::pwrite(m_file.descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
        throwIo("Cannot write the archive");
}

void ArchiveOutput::truncate(std::uint64_t offset)
{
    if (offset >= m_flushed) {
        m_buffer.resize(offset - m_flushed);
        return;
    }
    m_buffer.clear();
    if (::ftruncate(m_file.descriptor(), static_cast<off_t>(offset)) != 0)
        throwIo("Cannot shorten the archive");
    // Later flushes continue from the shortened end.
    m_flushed = offset;
}

void ArchiveOutput::flush()
{
    const std::byte* p = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t done = ::pwrite(m_file.descriptor(), p, left, static_cast<off_t>(m_flushed));
        // A write interrupted by a signal is retried; a short write advances the pointer and loops
        // for the rest.
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            throwIo("Cannot write the archive");
        p += done;
        left -= static_cast<std::size_t>(done);
        m_flushed += static_cast<std::uint64_t>(done);
    }
    m_buffer.clear();
}

void ArchiveOutput::finish()
{
    flush();
    m_file.commit();
}

} // namespace compactra::zip
