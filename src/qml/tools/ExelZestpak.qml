import QtQuick
import Compactra

DesktopDocShell {
    title: "Excel Compression"
    subtitle: "No Excel file selected"
    actionLabel: "Pick File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Pick an Excel file to optimize."
    }
}
