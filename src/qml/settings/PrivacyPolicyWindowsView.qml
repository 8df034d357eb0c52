import QtQuick
import Compactra

// The privacy policy, in the embedded web view.
PolicyPage {
    address: links.privacyPolicyUrl

    InfoController {
        id: links
    }
}
