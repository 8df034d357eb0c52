import QtQuick
import Compactra

// The terms and conditions, in the embedded web view.
PolicyPage {
    address: links.termsUrl

    InfoController {
        id: links
    }
}
