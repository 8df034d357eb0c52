#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

// Small conversions every tool controller needs between the engine and Qt.
namespace compactra {

// A banner text: the operation's fixed prefix, then the failure's description.
inline QString bannerText(std::string_view prefix, const QString& description = {})
{
    return QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) + description;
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
