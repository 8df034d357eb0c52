import QtQuick
import Compactra

DesktopDocShell {
    title: "ZIP Compression"
    subtitle: "No ZIP selected"
    actionLabel: "Open ZIP"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Choose a ZIP file to optimize."
    }
}
