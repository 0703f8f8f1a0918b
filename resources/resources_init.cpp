// Linking this library links the program's images and string tables; nothing to call.
namespace zv { int resourcesLinked = 1; }
