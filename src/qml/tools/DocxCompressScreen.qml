import QtQuick
import Compactra

OfficeCompressScreen {
    required property DocxController controller

    tool: controller
    title: "Word Compression"
    placeholder: "Select a DOCX file to compress."
    compressLabel: "Compress Document"
    downloadLabel: "Download Document"

    onAction: controller.pickDocx()

    dropTarget: controller
    onCompress: controller.compressDocx()
    onDownload: controller.downloadDocx()
}
