# Writes the page into a C++ source as one string, so the server reads no
# file at run time.
file(READ "${IN}" content)
file(WRITE "${OUT}" "// Generated from host/view/page.html.\nnamespace vuv::view {\nextern const char page_html[];\nconst char page_html[] = R\"VUVPAGE(${content})VUVPAGE\";\n}\n")
