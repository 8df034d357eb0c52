pragma Singleton
import QtQuick
import Compactra

// Named styles whose size follows the window's width. Sizes are bound in points one
// by one, since Qt.font() would round them to whole points.
QtObject {
    readonly property color color: AppTheme.inkOnSurface

    property font medium18
    medium18.family: AppTheme.fontFamily
    medium18.weight: Font.DemiBold
    medium18.pointSize: 18 * DesignScaler.pointFactor

    property font bold16
    bold16.family: AppTheme.fontFamily
    bold16.weight: Font.Bold
    bold16.pointSize: 16 * DesignScaler.pointFactor

    // The value of a shared size row: bold at scaled 14.
    property font sizeValue
    sizeValue.family: AppTheme.fontFamily
    sizeValue.weight: Font.Bold
    sizeValue.pointSize: 14 * DesignScaler.pointFactor

    // Label and value of the spreadsheet tools' size rows: regular at scaled 10.
    property font sheetSizeRow
    sheetSizeRow.family: AppTheme.fontFamily
    sheetSizeRow.weight: Font.Normal
    sheetSizeRow.pointSize: 10 * DesignScaler.pointFactor

    // The spreadsheet preview: header cells bold at scaled 7, data cells at scaled 8,
    // bold in the file's first row.
    property font sheetHeader
    sheetHeader.family: AppTheme.fontFamily
    sheetHeader.weight: Font.Bold
    sheetHeader.pointSize: 7 * DesignScaler.pointFactor

    property font sheetHeading
    sheetHeading.family: AppTheme.fontFamily
    sheetHeading.weight: Font.Bold
    sheetHeading.pointSize: 8 * DesignScaler.pointFactor

    property font sheetCell
    sheetCell.family: AppTheme.fontFamily
    sheetCell.weight: Font.Normal
    sheetCell.pointSize: 8 * DesignScaler.pointFactor
}
