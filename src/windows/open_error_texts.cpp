#include "windows/open_error_texts.hpp"

namespace shell {

std::string open_window_error_text(PanelTargetError error) {
    switch (error) {
        case PanelTargetError::NoPanelAddress:
            return "talvo_open_window: no panel address";
        case PanelTargetError::BadAddress:
            return "talvo_open_window: bad address";
        case PanelTargetError::ForeignHost:
            return "talvo_open_window: foreign host refused";
    }
    return "talvo_open_window: bad address";
}

std::string open_app_window_error_text(PanelTargetError error) {
    switch (error) {
        case PanelTargetError::NoPanelAddress:
            return "talvo_open_app_window: no panel address";
        case PanelTargetError::BadAddress:
            return "bad address";
        case PanelTargetError::ForeignHost:
            return "foreign host refused";
    }
    return "bad address";
}

}  // namespace shell
