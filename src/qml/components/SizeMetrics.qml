import QtQuick
import QtQuick.Layouts
import Compactra

// The shared size rows: "Original Size" always, and once there is a result the
// compressed size in blue and the saving in green, each group behind a divider.
DesktopMetricsCard {
    id: card

    required property string originalText
    required property string compressedText
    required property string amountText
    required property bool hasResult
    property color compressedColor: "#FF2196F3"

    SizeRow {
        objectName: "originalSizeRow"
        label: "Original Size"
        value: card.originalText
    }
    MetricsDivider {
        visible: card.hasResult
    }
    SizeRow {
        objectName: "compressedSizeRow"
        visible: card.hasResult
        label: "Compressed Size"
        value: card.compressedText
        valueColor: card.compressedColor
    }
    MetricsDivider {
        visible: card.hasResult
    }
    SizeRow {
        objectName: "compressionAmountRow"
        visible: card.hasResult
        label: "Compression Amount"
        value: card.amountText
        valueColor: "#FF4CAF50"
    }

    component MetricsDivider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: (AppTheme.dividerSpace - 1) / 2
        Layout.bottomMargin: (AppTheme.dividerSpace - 1) / 2
        implicitHeight: 1
        color: AppTheme.dividerColor
    }
}
