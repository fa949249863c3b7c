# Makes, on the Linux side, an account folder in which a folder on the way
# and an item are symbolic links to folders elsewhere: Wine shows such links
# as reparse points, as Windows shows junctions.  Run as
#   cmake -DROOT=<folder> -P links.cmake
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}/account/Image" "${ROOT}/elsewhere/month")
file(WRITE "${ROOT}/elsewhere/target.jpg" "target\n")
file(WRITE "${ROOT}/elsewhere/month/inside.jpg" "inside\n")
file(CREATE_LINK "${ROOT}/elsewhere" "${ROOT}/account/linked" SYMBOLIC)
file(CREATE_LINK "${ROOT}/elsewhere/month" "${ROOT}/account/2023-01" SYMBOLIC)
