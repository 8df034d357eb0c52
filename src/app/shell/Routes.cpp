#include "shell/Routes.h"

#include "controllers/CsvCompressController.h"
#include "controllers/DocxController.h"
#include "controllers/ExcelCompressController.h"
#include "controllers/FolderController.h"
#include "controllers/ImageCompressController.h"
#include "controllers/PdfCompressController.h"
#include "controllers/PptxController.h"
#include "controllers/TxtController.h"
#include "controllers/ZipController.h"

#include <algorithm>
#include <array>

namespace compactra {

namespace {

template<typename Controller>
std::unique_ptr<QObject> make(const Services& services)
{
    return std::make_unique<Controller>(services);
}

const std::array<Route, 15> kRoutes = {{
    {QStringLiteral("ImageCompressScreen"), QStringLiteral("tools/ImageCompressScreen.qml"), make<ImageCompressController>},
    {QStringLiteral("PdfCompressView"), QStringLiteral("tools/PdfCompressView.qml"), make<PdfCompressController>},
    {QStringLiteral("DocxCompressScreen"), QStringLiteral("tools/DocxCompressScreen.qml"), make<DocxController>},
    {QStringLiteral("PptxCompressScreen"), QStringLiteral("tools/PptxCompressScreen.qml"), make<PptxController>},
    {QStringLiteral("ZipScreen"), QStringLiteral("tools/ZipScreen.qml"), make<ZipController>},
    {QStringLiteral("FolderCompressScreen"), QStringLiteral("tools/FolderCompressScreen.qml"), make<FolderController>},
    {QStringLiteral("TxtCompressScreen"), QStringLiteral("tools/TxtCompressScreen.qml"), make<TxtController>},
    {QStringLiteral("CsvZestpak"), QStringLiteral("tools/CsvZestpak.qml"), make<CsvCompressController>},
    {QStringLiteral("ExelZestpak"), QStringLiteral("tools/ExelZestpak.qml"), make<ExcelCompressController>},
    {QStringLiteral("SettingsView"), QStringLiteral("settings/SettingsView.qml"), nullptr},
    {QStringLiteral("AboutUsView"), QStringLiteral("settings/AboutUsView.qml"), nullptr},
    {QStringLiteral("FAQView"), QStringLiteral("settings/FAQView.qml"), nullptr},
    {QStringLiteral("SupportView"), QStringLiteral("settings/SupportView.qml"), nullptr},
    {QStringLiteral("PrivacyPolicyWindowsView"), QStringLiteral("settings/PrivacyPolicyWindowsView.qml"), nullptr},
    {QStringLiteral("TermsConditionWindowsView"), QStringLiteral("settings/TermsConditionWindowsView.qml"), nullptr},
}};

} // namespace

const Route* findRoute(const QString& screen)
{
    const auto found = std::find_if(kRoutes.begin(), kRoutes.end(), [&](const Route& route) { return route.screen == screen; });
    return found == kRoutes.end() ? nullptr : &*found;
}

} // namespace compactra
