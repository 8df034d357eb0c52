import QtQuick
import Compactra

SpreadsheetScreen {
    required property CsvCompressController controller

    title: "CSV Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No CSV file selected"
    placeholder: "Pick a CSV file to optimize empty cells and columns."
    stage: controller.stage
    table: controller.tableRows
    originalSizeText: controller.originalSizeText
    compressedSizeText: controller.compressedSizeText
    amountText: controller.compressionAmountText

    onAction: controller.pickCsvFile()

    onDropped: (url) => controller.pickDropped(url)
    onCompress: controller.compressCsvFile()
    onSave: controller.saveCompressedCsv()
}
