import QtQuick
import Compactra

OfficeCompressScreen {
    id: screen

    readonly property PptxController tool: Controllers.obtain("PptxController")

    controller: tool
    title: "PowerPoint Compression"
    placeholder: "Select a PPTX file to compress."
    compressLabel: "Compress Presentation"
    downloadLabel: "Download Presentation"

    onAction: screen.tool.pickPptx()
    onCompress: screen.tool.compressPptx()
    onDownload: screen.tool.downloadPptx()
}
