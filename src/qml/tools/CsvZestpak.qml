import QtQuick
import Compactra

DesktopDocShell {
    title: "CSV Compression"
    subtitle: "No CSV file selected"
    actionLabel: "Pick File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Pick a CSV file to optimize empty cells and columns."
    }
}
