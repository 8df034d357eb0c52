import QtQuick
import Compactra

OfficeCompressScreen {
    id: screen

    readonly property DocxController tool: Controllers.obtain("DocxController")

    controller: tool
    title: "Word Compression"
    placeholder: "Select a DOCX file to compress."
    compressLabel: "Compress Document"
    downloadLabel: "Download Document"

    onAction: screen.tool.pickDocx()
    onCompress: screen.tool.compressDocx()
    onDownload: screen.tool.downloadDocx()
}
