<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ApproximatorHalter</name>
    <message>
        <source>stopped</source>
        <translation>Process stopped by user</translation>
    </message>
</context>
<context>
    <name>AvroTrException</name>
    <message>
        <source>data_decoding_failed</source>
        <translation>Input file is invalid</translation>
    </message>
    <message>
        <source>data_encoding_failed</source>
        <translation>Output file encoding failed due to internal issues</translation>
    </message>
    <message>
        <source>data_incompatible_image_formats</source>
        <translation>Image formats are incompatible</translation>
    </message>
    <message>
        <source>data_metadata_schema_missing</source>
        <translation>Missing file structure information</translation>
    </message>
    <message>
        <source>file_cannot_read</source>
        <translation>Could not open input file for reading</translation>
    </message>
    <message>
        <source>file_cannot_seek</source>
        <translation>Unable to reposition within file</translation>
    </message>
    <message>
        <source>file_cannot_write</source>
        <translation>Could not open output file for writing</translation>
    </message>
    <message>
        <source>file_corrupt</source>
        <translation>Input file is corrupted</translation>
    </message>
    <message>
        <source>file_non_existent</source>
        <translation>Input file does not exist</translation>
    </message>
    <message>
        <source>file_read_failed</source>
        <translation>Reading from input file failed</translation>
    </message>
    <message>
        <source>file_write_failed</source>
        <translation>Writing to output file failed</translation>
    </message>
</context>
<context>
    <name>CameraPath</name>
    <message>
        <source>error_invalid_file</source>
        <translation>File corrupt</translation>
    </message>
    <message>
        <source>error_no_file</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>load_error_read</source>
        <translation>Could not read file</translation>
    </message>
</context>
<context>
    <name>CoordinateSystems</name>
    <message>
        <source>local_coordinate_system</source>
        <translation>Local coordinate system</translation>
    </message>
</context>
<context>
    <name>CrsUtils</name>
    <message>
        <source>name_not_available</source>
        <translation>name not available</translation>
    </message>
</context>
<context>
    <name>DelaunayMeshCalculator</name>
    <message>
        <source>too_few_points</source>
        <translation>Too few points on selected layers to create mesh</translation>
    </message>
</context>
<context>
    <name>GenericImporterBase</name>
    <message>
        <source>area_detection_empty_result</source>
        <translation>Area detection from in input data returned an empty area</translation>
    </message>
    <message>
        <source>invalid_operation</source>
        <translation>Provided operation is invalid</translation>
    </message>
    <message>
        <source>invalid_target_crs</source>
        <translation>Target coordinate system is invalid</translation>
    </message>
    <message>
        <source>missing_grid_file</source>
        <translation>At least one missing grid file</translation>
    </message>
    <message>
        <source>missing_source_crs</source>
        <translation>No source coordinate system set for input data</translation>
    </message>
    <message>
        <source>missing_target_crs</source>
        <translation>No target coordinate system set for output data</translation>
    </message>
    <message>
        <source>no_operations_after_filter</source>
        <translation>No operations matching file filters between source and target coordinate systems was found</translation>
    </message>
    <message>
        <source>no_operations_found</source>
        <translation>Transformation between the selected coordinate systems is not possible. Check that the image coordinates correspond with area of the selected coordinate system.</translation>
    </message>
    <message>
        <source>utm_zone_not_found</source>
        <translation>No suitable UTM zone was found for input data</translation>
    </message>
</context>
<context>
    <name>Holmvaren::js::Engine</name>
    <message>
        <source>script_read_error</source>
        <translation>Can not read script from path: %1</translation>
    </message>
</context>
<context>
    <name>Holmvaren::js::Project</name>
    <message>
        <source>folder_missing</source>
        <translation>Folder does not exist: %1</translation>
    </message>
</context>
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>error_occured</source>
        <translation>An error occurred</translation>
    </message>
    <message>
        <source>language</source>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>HolmvarenContourLines</name>
    <message>
        <source>contours_name</source>
        <translation>Contour Lines</translation>
    </message>
</context>
<context>
    <name>HolmvarenGeometryData</name>
    <message>
        <source>default_layer_name</source>
        <translation>Default</translation>
    </message>
</context>
<context>
    <name>HolmvarenProfile</name>
    <message>
        <source>new_profile</source>
        <translation>New profile</translation>
    </message>
</context>
<context>
    <name>HolmvarenProject</name>
    <message>
        <source>error_no_file</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>legacy_format_not_supported</source>
        <translation>Projects in the older format (.Kvproject) cannot be opened or saved yet</translation>
    </message>
    <message>
        <source>volume_name</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>HolmvarenVolume</name>
    <message>
        <source>new_volume</source>
        <translation>New volume</translation>
    </message>
</context>
<context>
    <name>LoadSaveMessages</name>
    <message>
        <source>file_error</source>
        <translation>file error</translation>
    </message>
    <message>
        <source>image_error</source>
        <translation>failed to construct image</translation>
    </message>
    <message>
        <source>load_cad_error</source>
        <translation>Error loading %1 geometry data - %2</translation>
    </message>
    <message>
        <source>load_dof_error</source>
        <translation>Error loading %1 orthophoto - %2</translation>
    </message>
    <message>
        <source>load_external_images_error</source>
        <translation>Error loading %1 external images - %2</translation>
    </message>
    <message>
        <source>load_mesh_error</source>
        <translation>Error loading %1 mesh - %2</translation>
    </message>
    <message>
        <source>load_point_cloud_error</source>
        <translation>Error loading %1 point cloud - %2</translation>
    </message>
    <message>
        <source>load_volume_error</source>
        <translation>Error loading %1 volume - %2</translation>
    </message>
    <message>
        <source>no_crs_error</source>
        <translation>no user selected coordinate system</translation>
    </message>
    <message>
        <source>parse_error</source>
        <translation>parse error</translation>
    </message>
    <message>
        <source>path_characters_error</source>
        <translation>file path contains illegal characters</translation>
    </message>
    <message>
        <source>save_cad_error</source>
        <translation>Error saving %1 geometry data - %2</translation>
    </message>
    <message>
        <source>save_dof_error</source>
        <translation>Error saving %1 orthophoto - %2</translation>
    </message>
    <message>
        <source>save_external_images_error</source>
        <translation>Error saving %1 external images - %2</translation>
    </message>
    <message>
        <source>save_mesh_error</source>
        <translation>Error saving %1 mesh - %2</translation>
    </message>
    <message>
        <source>save_point_cloud_error</source>
        <translation>Error saving %1 point cloud - %2</translation>
    </message>
    <message>
        <source>save_profiles_error</source>
        <translation>Error saving %1 profiles - %2</translation>
    </message>
    <message>
        <source>save_volume_error</source>
        <translation>Error saving %1 volume - %2</translation>
    </message>
    <message>
        <source>version_error</source>
        <translation>unsupported version</translation>
    </message>
    <message>
        <source>write_error</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>zipping_error</source>
        <translation>zipping failed</translation>
    </message>
</context>
<context>
    <name>OrientationData</name>
    <message>
        <source>gcp</source>
        <translation>Ground control points</translation>
    </message>
</context>
<context>
    <name>ProjectCrs</name>
    <message>
        <source>crs_codes_kept_as_stored</source>
        <translation>The coordinate system stored in the project (code %1, transformation %2) could not be rebuilt; it is kept as stored and saved unchanged.</translation>
    </message>
    <message>
        <source>crs_wkt_kept_as_stored</source>
        <translation>The coordinate system description (WKT) stored in the project could not be read; it is kept as stored and saved unchanged.</translation>
    </message>
</context>
<context>
    <name>QmvUtils</name>
    <message>
        <source>exception_bad_alloc</source>
        <translation>Unable to allocate enough memory.</translation>
    </message>
</context>
<context>
    <name>QmvXrayTab</name>
    <message>
        <source>layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>no_point_cloud_in_xray</source>
        <translation>Recalculating this X-ray is not possible because source point cloud was deleted.</translation>
    </message>
    <message>
        <source>section</source>
        <translation>Section</translation>
    </message>
    <message>
        <source>view_direction_front</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>view_direction_right</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>view_direction_top</source>
        <translation>Top</translation>
    </message>
</context>
<context>
    <name>TrueOrthophotoCalculation</name>
    <message>
        <source>error_calculating</source>
        <translation>There was an error calculating true orthophoto. There may be insufficient memory on grapchics card. Please close other applications and try again.</translation>
    </message>
</context>
</TS>
