#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

// Small conversions every tool controller needs between the engine and Qt.
namespace compactra {

// An engine text (UTF-8, not necessarily terminated) as Qt holds it.
inline QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A banner text: the operation's fixed prefix, then the failure's description.
inline QString bannerText(std::string_view prefix, const QString& description = {})
{
    return fromView(prefix) + description;
}

inline std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

inline QString fromPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace compactra
