# The library sources the fuzz targets reach, relative to src/ without their
# extension (the .cpp and its .h). The fuzz tree compiles only these: a new
# target adds what its reader needs (the link names what is missing).
set(LUMORA_FUZZ_CORE_FILES
  config/backend_config
  core/http_client
  core/json
  core/log
  core/network_errors
  models/account_models
  models/admin_ad
  models/iso_date_time
  models/org_code_models
  models/qr_result
  models/qr_shapes
  models/qr_style_options
  models/qr_template
  models/record_fields
  models/smart_scan_result
  models/sync_offer
  models/wallet_models
  platform/launch_request
  qr/payload/contact_payload
  qr/payload/event_payload
  qr/payload/link_payloads
  qr/payload/uri_component
  qr/payload/vtext
  qr/payload/wallet_schemes
  qr/payload/wifi_payload
  qr/read/qr_decoder_core
  qr/read/qr_decoder_zbar
  qr/read/qr_result_parser
  services/backend/smart_account_call
  services/stores/qr_template_file
  services/templates/sync_http)

# The server sources the fuzz targets of its request reading reach, relative
# to backend/ with their extension: compiled into a library of their own on
# Qt Core and nlohmann_json (none of the server's HTTP, WebSocket or SQL).
set(LUMORA_FUZZ_BACKEND_FILES
  front/channel_frame.cpp
  front/http_head.cpp
  request_limits.cpp)
