import QtQuick
import Compactra

SpreadsheetScreen {
    id: screen

    readonly property CsvCompressController controller: Controllers.obtain("CsvCompressController")

    title: "CSV Compression"
    subtitle: controller.pickedFile.length > 0 ? controller.pickedFileName : "No CSV file selected"
    placeholder: "Pick a CSV file to optimize empty cells and columns."
    isLoading: controller.isLoading
    hasFile: controller.pickedFile.length > 0
    table: controller.tableRows
    originalSizeText: controller.originalSizeText
    compressedSizeText: controller.compressedSizeText
    amountText: controller.compressionAmountText

    onAction: controller.pickCsvFile()
    onCompress: controller.compressCsvFile()
    onSave: controller.saveCompressedCsv()
}
