/*
 * Encodes and decodes whole items. Encoding drives a ValueWriter and returns its buffer; decoding
 * goes through decodeWhole, which runs a read function over a ByteReader and a ValueReader sharing
 * one cursor, then requires the input to be used up. Calls and responses begin with an envelope
 * tag, while a plain value begins with its own type tag. The isEncodable checks walk an item
 * without writing it and apply the text and depth rules of decoding, so both sides must change
 * together.
 */
#include "quillmere/codec/standard_codec.h"

#include <optional>
#include <utility>

#include "byte_reader.h"
#include "utf8.h"
#include "value_reader.h"
#include "value_writer.h"
#include "wire_format.h"

namespace quillmere::codec {
namespace {

// Runs `read` over all of `bytes`; the item counts only when nothing is left over.
template <class T, class Read>
DecodeResult<T> decodeWhole(std::span<const uint8_t> bytes, Read read) {
    ByteReader reader(bytes);
    // Holds a reference to `reader`, so both advance the same cursor and report into the same
    // error.
    ValueReader values(reader);
    T item{};
    // expectEnd() runs only after a successful read. On failure the partly filled item is dropped
    // and only the reason is returned.
    if (!read(reader, values, item) || !reader.expectEnd())
        return {std::nullopt, reader.error()};
    return {std::move(item), {}};
}

bool readEnvelopeTag(ByteReader& reader, uint8_t& tag) {
    // Checked first so that empty input gets its own message instead of the one for a failed byte
    // read.
    if (reader.remaining() == 0)
        return reader.fail("empty input", 0);
    return reader.readByte(tag);
}

bool readCall(ByteReader& reader, ValueReader& values, MethodCall& call) {
    uint8_t tag = 0;
    if (!readEnvelopeTag(reader, tag))
        return false;
    if (tag != wire::kMethodCall)
        return reader.fail("not a method call", 0);
    // The && chain fixes the wire order, method before argument, and stops at the first failure.
    // It must match encodeMethodCall.
    return values.readText(call.method) && values.readOptional(call.arguments);
}

bool readErrorBody(ValueReader& values, MethodResponse& response) {
    response.kind = MethodResponse::Kind::Error;
    // Code, message, details: the same order in which encodeResponse writes them.
    return values.readText(response.errorCode) && values.readText(response.errorMessage) &&
           values.readOptional(response.errorDetails);
}

bool readResponse(ByteReader& reader, ValueReader& values, MethodResponse& response) {
    uint8_t tag = 0;
    if (!readEnvelopeTag(reader, tag))
        return false;
    switch (tag) {
        case wire::kSuccess:
            response.kind = MethodResponse::Kind::Success;
            return values.readValue(response.value);
        case wire::kError:
            return readErrorBody(values, response);
        case wire::kNotImplemented:
            response.kind = MethodResponse::Kind::NotImplemented;
            // This kind has no body; any byte after the tag is rejected by expectEnd() in
            // decodeWhole.
            return true;
        default:
            return reader.fail("not a method response", 0);
    }
}

bool isEncodableAt(const EncodableValue& value, std::size_t depth);

bool isEncodableList(const EncodableList& list, std::size_t depth) {
    for (const EncodableValue& item : list) {
        if (!isEncodableAt(item, depth))
            return false;
    }
    return true;
}

bool isEncodableMap(const EncodableMap& map, std::size_t depth) {
    for (const auto& [key, value] : map) {
        // Keys can be strings or containers themselves, so they are checked like values and at the
        // same depth.
        if (!isEncodableAt(key, depth) || !isEncodableAt(value, depth))
            return false;
    }
    return true;
}

// `depth` counts the containers around `value`.
bool isEncodableAt(const EncodableValue& value, std::size_t depth) {
    if (const auto* text = std::get_if<std::string>(&value))
        return isValidUtf8(*text);
    const auto* list = std::get_if<EncodableList>(&value);
    const auto* map = std::get_if<EncodableMap>(&value);
    if (list == nullptr && map == nullptr)
        return true;
    // Same limit as ValueReader::enterContainer. The outermost container arrives with depth 0 and
    // the 64th nested one with 63, which passes; a 65th arrives with 64 and is refused, even when
    // it is empty.
    if (depth >= StandardCodec::kMaxDepth)
        return false;
    return list != nullptr ? isEncodableList(*list, depth + 1) : isEncodableMap(*map, depth + 1);
}

bool isEncodableOptional(const std::optional<EncodableValue>& value) {
    // An absent value has no content to check. A present one starts again at depth 0, as it does
    // in ValueReader::readOptional.
    return !value || StandardCodec::isEncodable(*value);
}

}  // namespace

std::vector<uint8_t> StandardCodec::encode(const EncodableValue& value) {
    ValueWriter writer;
    writer.writeValue(value);
    return writer.take();
}

DecodeResult<EncodableValue> StandardCodec::decode(std::span<const uint8_t> bytes) {
    return decodeWhole<EncodableValue>(
        bytes, [](ByteReader& reader, ValueReader& values, EncodableValue& value) {
            if (reader.remaining() == 0)
                return reader.fail("empty input", 0);
            return values.readValue(value);
        });
}

std::vector<uint8_t> StandardCodec::encodeMethodCall(const MethodCall& call) {
    ValueWriter writer;
    writer.writeByte(wire::kMethodCall);
    writer.writeText(call.method);
    writer.writeOptional(call.arguments);
    return writer.take();
}

DecodeResult<MethodCall> StandardCodec::decodeMethodCall(std::span<const uint8_t> bytes) {
    return decodeWhole<MethodCall>(bytes, readCall);
}

std::vector<uint8_t> StandardCodec::encodeResponse(const MethodResponse& response) {
    ValueWriter writer;
    // Only the fields belonging to the kind are written, so an error code left in a Success
    // response does not survive a round trip.
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            writer.writeByte(wire::kSuccess);
            writer.writeValue(response.value);
            break;
        case MethodResponse::Kind::Error:
            writer.writeByte(wire::kError);
            writer.writeText(response.errorCode);
            writer.writeText(response.errorMessage);
            writer.writeOptional(response.errorDetails);
            break;
        case MethodResponse::Kind::NotImplemented:
            writer.writeByte(wire::kNotImplemented);
            break;
    }
    return writer.take();
}

DecodeResult<MethodResponse> StandardCodec::decodeResponse(std::span<const uint8_t> bytes) {
    return decodeWhole<MethodResponse>(bytes, readResponse);
}

bool StandardCodec::isEncodable(const EncodableValue& value) {
    return isEncodableAt(value, 0);
}

bool StandardCodec::isEncodable(const MethodCall& call) {
    return isValidUtf8(call.method) && isEncodableOptional(call.arguments);
}

bool StandardCodec::isEncodable(const MethodResponse& response) {
    // Checks just the fields encodeResponse would write for this kind; invalid text in an unused
    // field does not matter.
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return isEncodable(response.value);
        case MethodResponse::Kind::Error:
            return isValidUtf8(response.errorCode) && isValidUtf8(response.errorMessage) &&
                   isEncodableOptional(response.errorDetails);
        case MethodResponse::Kind::NotImplemented:
            return true;
    }
    // Reached only if `kind` holds a number that is none of the enumerators.
    return false;
}

}  // namespace quillmere::codec
