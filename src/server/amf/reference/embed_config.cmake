# Writes the shipped reference configuration into a C++ source as one string literal.
# Arguments: INPUT (the .ocio file), OUTPUT (the .cpp file).
file(READ ${INPUT} text)
set(out "// Generated from ${INPUT}; do not edit.\nnamespace amf {\nconst char* shippedConfigText()\n{\n    return R\"OCIOCONFIG(${text})OCIOCONFIG\";\n}\n} // namespace amf\n")
file(WRITE ${OUTPUT} "${out}")
