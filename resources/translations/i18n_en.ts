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
    <name>AutomaticMultiviewRegistration</name>
    <message>
        <source>compute_pose_neighbours</source>
        <translation>Computing pose neighbours</translation>
    </message>
    <message>
        <source>iteration_round</source>
        <translation>Iterating - round %1</translation>
    </message>
    <message>
        <source>load_clouds</source>
        <translation>Loading clouds</translation>
    </message>
    <message>
        <source>pairs_skipped</source>
        <translation>Round %1: %2 pairs with a point or normal that is not a number were left out</translation>
    </message>
    <message>
        <source>second_iteration_round</source>
        <translation>Second iteration - round %1</translation>
    </message>
    <message>
        <source>second_iteration_started</source>
        <translation>Second iteration started</translation>
    </message>
    <message>
        <source>solve_failed</source>
        <translation>Round %1: the pose solve failed; the previous poses are kept</translation>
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
        <source>axes</source>
        <translation>Axes</translation>
    </message>
    <message>
        <source>coordinate_system</source>
        <translation>Coordinate system</translation>
    </message>
    <message>
        <source>local_coordinate_system</source>
        <translation>Local coordinate system</translation>
    </message>
    <message>
        <source>uom</source>
        <translation>Unit</translation>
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
    <message>
        <source>no_triangles</source>
        <translation>The points on selected layers lie on one line, no mesh can be created from them</translation>
    </message>
</context>
<context>
    <name>DofManipulation</name>
    <message>
        <source>blending_images</source>
        <translation>Blending images</translation>
    </message>
    <message>
        <source>compensating_exposure</source>
        <translation>Compensating for exposure</translation>
    </message>
    <message>
        <source>finalizing_orthophoto</source>
        <translation>Finalizing Orthophoto</translation>
    </message>
    <message>
        <source>merge_done</source>
        <translation>Merge done.</translation>
    </message>
    <message>
        <source>merging</source>
        <translation>Merging:</translation>
    </message>
    <message>
        <source>preparing</source>
        <translation>Preparing...</translation>
    </message>
    <message>
        <source>processing</source>
        <translation>Processing...</translation>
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
    <name>HolReconstruction</name>
    <message>
        <source>error_dense_io</source>
        <translation>Error writing or reading from disk. You are probably out of disk space. Free some space and try again.</translation>
    </message>
    <message>
        <source>error_dense_cuda_insufficient_driver</source>
        <translation>Point Cloud calculation failed. Please update your graphics card drivers and try again. If the error appears again uncheck the "Use graphics card" checkbox.</translation>
    </message>
    <message>
        <source>error_dense_cuda_no_device</source>
        <translation>No graphics card with CUDA capability</translation>
    </message>
    <message>
        <source>error_dense_cuda_out_of_memory</source>
        <translation>Not enough memory on graphics card. Please free up some memory on GPU by closing other applications and try again.</translation>
    </message>
    <message>
        <source>error_dense_cuda_out_of_resources</source>
        <translation>Not enough resources on graphics card. Please upgrade your graphics card.</translation>
    </message>
    <message>
        <source>error_dense_cuda_unknown</source>
        <translation>Unknown CUDA error at dense reconstruction (%1).</translation>
    </message>
    <message>
        <source>failed_cleaning_working_folder</source>
        <translation>Failed cleaning working folder</translation>
    </message>
    <message>
        <source>unknown_error_dense</source>
        <translation>Unknown error at dense reconstruction</translation>
    </message>
    <message>
        <source>running_dense_reconstruction</source>
        <translation>Running dense reconstruction</translation>
    </message>
    <message>
        <source>saving_results</source>
        <translation>Saving results</translation>
    </message>
    <message>
        <source>need_more_images</source>
        <translation>Need more images for reconstruction</translation>
    </message>
    <message>
        <source>bundle_adjustment_finished_successfully</source>
        <translation>Bundle adjustment finished successfully</translation>
    </message>
    <message>
        <source>running_feature_extraction</source>
        <translation>Running feature extraction</translation>
    </message>
    <message>
        <source>selecting_pairs</source>
        <translation>Selecting pairs for feature matching</translation>
    </message>
    <message>
        <source>running_image_matching</source>
        <translation>Running image matching</translation>
    </message>
    <message>
        <source>running_bundle_adjustment</source>
        <translation>Running bundle adjustment</translation>
    </message>
    <message>
        <source>performing_orientation</source>
        <translation>Performing orientation</translation>
    </message>
    <message>
        <source>running_image_matching_error</source>
        <translation>Error while matching images</translation>
    </message>
    <message>
        <source>adjusting_tie_points_error</source>
        <translation>Adjusting tie points finished with error code</translation>
    </message>
</context>
<context>
    <name>HolClassification</name>
    <message>
        <source>computing_average_heights</source>
        <translation>Computing average heights</translation>
    </message>
    <message>
        <source>connecting_components</source>
        <translation>Connecting components</translation>
    </message>
    <message>
        <source>creating_planes</source>
        <translation>Creating planes</translation>
    </message>
    <message>
        <source>interpolating</source>
        <translation>Interpolating</translation>
    </message>
    <message>
        <source>labeling_holes</source>
        <translation>Labeling holes</translation>
    </message>
    <message>
        <source>smoothing</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>updating_labels</source>
        <translation>Updating labels</translation>
    </message>
</context>
<context>
    <name>HolDofCalculation</name>
    <message>
        <source>compensating_colors</source>
        <translation>Compensating colors</translation>
    </message>
    <message>
        <source>exception_bad_alloc</source>
        <translation>Unable to allocate enough memory. Please try again with lower resolution or larger regular grid mesh cell size.</translation>
    </message>
    <message>
        <source>orthophoto_finished</source>
        <translation>Orthophoto finished.</translation>
    </message>
    <message>
        <source>preparing_matrices</source>
        <translation>Preparing matrices...</translation>
    </message>
    <message>
        <source>processing_image</source>
        <translation>Processing image </translation>
    </message>
    <message>
        <source>recalculating_dof</source>
        <translation>Recalculating Orthophoto</translation>
    </message>
</context>
<context>
    <name>HolDsmCalculation</name>
    <message>
        <source>calculating</source>
        <translation>Calculating regular grid mesh</translation>
    </message>
    <message>
        <source>connecting_dsm</source>
        <translation>Connecting regular grid mesh</translation>
    </message>
    <message>
        <source>dsm_finished</source>
        <translation>Regular grid mesh finished.</translation>
    </message>
    <message>
        <source>error_cell_size_too_small</source>
        <translation>Cell size too small</translation>
    </message>
    <message>
        <source>exception_bad_alloc</source>
        <translation>Unable to allocate enough memory. Please try again with larger regular grid mesh cell size.</translation>
    </message>
    <message>
        <source>interpolating_hole</source>
        <translation>Interpolating hole:</translation>
    </message>
    <message>
        <source>labeling_holes</source>
        <translation>Labeling holes</translation>
    </message>
    <message>
        <source>smoothing_surface</source>
        <translation>Smoothing surface</translation>
    </message>
</context>
<context>
    <name>HolMeasurementsReport</name>
    <message>
        <source>axis_end</source>
        <translation>End %1</translation>
    </message>
    <message>
        <source>axis_start</source>
        <translation>Start %1</translation>
    </message>
    <message>
        <source>orthophoto_not_available</source>
        <translation>Orthophoto image not available</translation>
    </message>
    <message>
        <source>profile_highest_point</source>
        <translation>Highest point</translation>
    </message>
    <message>
        <source>profile_length</source>
        <translation>Length of profile</translation>
    </message>
    <message>
        <source>profile_longitudal_point_description</source>
        <translation>Longitudal profiles - 2D break point coordinates</translation>
    </message>
    <message>
        <source>profile_longitudal_point_x</source>
        <translation>X</translation>
    </message>
    <message>
        <source>profile_longitudal_point_y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>profile_lowest_point</source>
        <translation>Lowest point</translation>
    </message>
    <message>
        <source>profile_names</source>
        <translation>Profile names</translation>
    </message>
    <message>
        <source>profile_title</source>
        <translation>Profile line</translation>
    </message>
    <message>
        <source>profile_title_with_transverse</source>
        <translation>Profile line with transverse lines</translation>
    </message>
    <message>
        <source>profile_transverse_point_description</source>
        <translation>Transverse profiles - 2D break point coordinates</translation>
    </message>
    <message>
        <source>profile_xy_scale</source>
        <translation>XZ scale</translation>
    </message>
    <message>
        <source>software_description</source>
        <translation>Aerial image processing software</translation>
    </message>
    <message>
        <source>software_version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>unknown_error</source>
        <translation>Unknown error while generating report (%1)</translation>
    </message>
    <message>
        <source>volume_area_2d</source>
        <translation>2D area</translation>
    </message>
    <message>
        <source>volume_area_3d</source>
        <translation>3D area</translation>
    </message>
    <message>
        <source>volume_cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>volume_fill</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>volume_highest_point</source>
        <translation>Highest point</translation>
    </message>
    <message>
        <source>volume_lowest_point</source>
        <translation>Lowest point</translation>
    </message>
    <message>
        <source>volume_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>volume_net</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>volume_title</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>HolProgressDialog</name>
    <message>
        <source>operation_in_progress</source>
        <translation>Operation in progress...</translation>
    </message>
    <message>
        <source>plese_wait</source>
        <translation>Busy, please wait...</translation>
    </message>
    <message>
        <source>minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>stopping</source>
        <translation>Stopping</translation>
    </message>
    <message>
        <source>finished</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>stopping_dots</source>
        <translation>Stopping... May take a while for CPU to fully stop.</translation>
    </message>
    <message>
        <source>stop_confirm</source>
        <translation>Confirm stop</translation>
    </message>
    <message>
        <source>stop_confirm_text</source>
        <translation>Do you really want to stop?</translation>
    </message>
    <message>
        <source>elapsed</source>
        <translation>Elapsed: %1</translation>
    </message>
    <message>
        <source>remaining</source>
        <translation>Remaining: %1</translation>
    </message>
    <message>
        <source>n_a</source>
        <translation>N/A</translation>
    </message>
</context>
<context>
    <name>HolReport</name>
    <message>
        <source>axis_error</source>
        <translation>%1 error</translation>
    </message>
    <message>
        <source>camera_focal_lenghth</source>
        <translation>Focal length</translation>
    </message>
    <message>
        <source>camera_locations</source>
        <translation>Camera Locations</translation>
    </message>
    <message>
        <source>camera_model</source>
        <translation>Camera model</translation>
    </message>
    <message>
        <source>camera_pixel_size</source>
        <translation>Pixel size</translation>
    </message>
    <message>
        <source>camera_resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>camera_sensor_size</source>
        <translation>Sensor size</translation>
    </message>
    <message>
        <source>dem_average_point_density</source>
        <translation>Average point density</translation>
    </message>
    <message>
        <source>dem_grid_resolution</source>
        <translation>Grid resolution</translation>
    </message>
    <message>
        <source>dem_point_density_per_unit</source>
        <translation>points</translation>
    </message>
    <message>
        <source>dem_title</source>
        <translation>Digital Elevation Model</translation>
    </message>
    <message>
        <source>gcp_error_3d</source>
        <translation>3D</translation>
    </message>
    <message>
        <source>gcp_error_x</source>
        <translation>X</translation>
    </message>
    <message>
        <source>gcp_error_y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>gcp_error_z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>gcp_errors</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>gcp_location</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>gcp_location_x</source>
        <translation>X</translation>
    </message>
    <message>
        <source>gcp_location_y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>gcp_location_z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>gcp_name</source>
        <translation>Point ID</translation>
    </message>
    <message>
        <source>gcp_number_of_projections</source>
        <translation>Number of projections</translation>
    </message>
    <message>
        <source>gcp_title</source>
        <translation>Ground Control Points</translation>
    </message>
    <message>
        <source>horizontal_error</source>
        <translation>Horizontal error</translation>
    </message>
    <message>
        <source>image_acquisition_date</source>
        <translation>Date of image acquisition</translation>
    </message>
    <message>
        <source>n_a</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>no</source>
        <translation>No</translation>
    </message>
    <message>
        <source>no_data</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>orthophoto_size</source>
        <translation>Orthophoto size</translation>
    </message>
    <message>
        <source>params_bundle_adjustment_statistics</source>
        <translation>Bundle adjustment statistics</translation>
    </message>
    <message>
        <source>params_dense_point_cloud</source>
        <translation>Dense point cloud</translation>
    </message>
    <message>
        <source>params_dense_point_cloud_number_of_points</source>
        <translation>Number of points</translation>
    </message>
    <message>
        <source>params_dsm</source>
        <translation>Regular grid mesh</translation>
    </message>
    <message>
        <source>params_dsm_grid_cell_size</source>
        <translation>Grid cell size</translation>
    </message>
    <message>
        <source>params_dsm_triangles_number</source>
        <translation>Number of triangles</translation>
    </message>
    <message>
        <source>params_images</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>params_images_registered</source>
        <translation>Registered images</translation>
    </message>
    <message>
        <source>params_number_of_gcps</source>
        <translation>Number of ground control points</translation>
    </message>
    <message>
        <source>params_number_of_tie_points</source>
        <translation>3D tie points</translation>
    </message>
    <message>
        <source>params_optimization_parameters</source>
        <translation>Optimization parameters</translation>
    </message>
    <message>
        <source>params_orthomosaic</source>
        <translation>Orthomosaic</translation>
    </message>
    <message>
        <source>params_orthomosaic_pixel_resolution</source>
        <translation>Pixel resolution</translation>
    </message>
    <message>
        <source>params_orthomosaic_size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>params_parameters</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>params_tie_points_max_error</source>
        <translation>Max reprojection error</translation>
    </message>
    <message>
        <source>params_tie_points_rms_error</source>
        <translation>RMS reprojection error</translation>
    </message>
    <message>
        <source>params_title</source>
        <translation>Processing Parameters</translation>
    </message>
    <message>
        <source>pixel_resolution</source>
        <translation>Pixel resolution</translation>
    </message>
    <message>
        <source>project</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>report</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>software_description</source>
        <translation>Aerial image processing software</translation>
    </message>
    <message>
        <source>software_version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>survey_data_flying_altitude</source>
        <translation>Flying altitude</translation>
    </message>
    <message>
        <source>survey_data_georeferencing</source>
        <translation>Georeferencing</translation>
    </message>
    <message>
        <source>survey_data_ground_resolution</source>
        <translation>Ground resolution</translation>
    </message>
    <message>
        <source>survey_data_number_of_images</source>
        <translation>Number of images</translation>
    </message>
    <message>
        <source>survey_data_number_of_images_registered</source>
        <translation>Number of registered images</translation>
    </message>
    <message>
        <source>survey_data_number_of_keypoints</source>
        <translation>Number of key points per images / average</translation>
    </message>
    <message>
        <source>survey_data_title</source>
        <translation>Survey Data</translation>
    </message>
    <message>
        <source>total_error</source>
        <translation>Total error</translation>
    </message>
    <message>
        <source>unknown_error</source>
        <translation>Unknown error while generating report (%1)</translation>
    </message>
    <message>
        <source>vertical_error</source>
        <translation>Vertical error</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>Yes</translation>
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
    <message>
        <source>no_display</source>
        <translation>No display was found to show the window. Start Korvenda on a desktop, or run a script with --script FILE.js.</translation>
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
        <source>invalid_file</source>
        <translation>The file is not a valid project</translation>
    </message>
    <message>
        <source>load_error_read</source>
        <translation>Could not read file</translation>
    </message>
    <message>
        <source>save_error_write</source>
        <translation>Could not write file</translation>
    </message>
    <message>
        <source>exception_bad_alloc</source>
        <translation>Unable to allocate enough memory. Close other programs or export and remove some objects (point clouds, orthophotos, ..) from project and try again.</translation>
    </message>
    <message>
        <source>user_cloud</source>
        <translation>User cloud</translation>
    </message>
    <message>
        <source>legacy_not_stored_crs</source>
        <translation>Not stored in the older project format: the coordinate reference system, which has no EPSG code known to that format</translation>
    </message>
    <message>
        <source>legacy_not_stored_xrays</source>
        <translation>Not stored in the older project format: %1 X-ray section(s)</translation>
    </message>
    <message>
        <source>legacy_not_stored_external_views</source>
        <translation>Not stored in the older project format: %1 external-view group(s)</translation>
    </message>
    <message>
        <source>legacy_not_stored_trajectories</source>
        <translation>Not stored in the older project format: %1 trajectory(ies)</translation>
    </message>
    <message>
        <source>legacy_not_stored_cad_arcs</source>
        <translation>Not stored in the older project format: %1 CAD arc(s)</translation>
    </message>
    <message>
        <source>volume_name</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>profile_distance</source>
        <translation>distance</translation>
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
    <name>ImageExtractor</name>
    <message>
        <source>error_io</source>
        <translation>Error writing to disk. You are probably out of disk space. Free some space and try again.</translation>
    </message>
    <message>
        <source>error_folder</source>
        <translation>Could not create the output folder.</translation>
    </message>
    <message>
        <source>error_read</source>
        <translation>No frame could be read from the video.</translation>
    </message>
</context>
<context>
    <name>Interpolation</name>
    <message>
        <source>matrices_not_match</source>
        <translation>Matrix sizes for interpolation do not match</translation>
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
    <name>MeshCalculation</name>
    <message>
        <source>calculating_mesh</source>
        <translation>Calculating mesh</translation>
    </message>
</context>
<context>
    <name>MeshSimplification</name>
    <message>
        <source>simplification</source>
        <translation>Simplifying mesh</translation>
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
    <name>ProfileCalculation</name>
    <message>
        <source>calculating_longitudinal_profile</source>
        <translation>Calculating longitudinal profile</translation>
    </message>
    <message>
        <source>calculating_transverse_profile</source>
        <translation>Calculating transverse profile</translation>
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
    <name>QmvExtensionFilter</name>
    <message>
        <source>all_supported_formats</source>
        <translation>All supported formats</translation>
    </message>
    <message>
        <source>korvenda_project_format_v1</source>
        <translation>Korvenda project (legacy format)</translation>
    </message>
    <message>
        <source>korvenda_project_format_v2</source>
        <translation>Korvenda project</translation>
    </message>
    <message>
        <source>pdf_format</source>
        <translation>PDF format</translation>
    </message>
    <message>
        <source>jpeg_format</source>
        <translation>JPEG image format</translation>
    </message>
    <message>
        <source>png_format</source>
        <translation>PNG image format</translation>
    </message>
    <message>
        <source>tiff_format</source>
        <translation>TIFF image format</translation>
    </message>
    <message>
        <source>ply_format</source>
        <translation>Stanford PLY/polygon format</translation>
    </message>
    <message>
        <source>las_format</source>
        <translation>LASer/LiDAR format</translation>
    </message>
    <message>
        <source>zlas_format</source>
        <translation>LASer/LiDAR ESRI optimized format</translation>
    </message>
    <message>
        <source>koo_format</source>
        <translation>KOO ASCII format</translation>
    </message>
    <message>
        <source>txt_format</source>
        <translation>TXT ASCII format</translation>
    </message>
    <message>
        <source>xyz_format</source>
        <translation>XYZ ASCII format</translation>
    </message>
    <message>
        <source>dsv_format</source>
        <translation>Delimiter-separated values format</translation>
    </message>
    <message>
        <source>pts_format</source>
        <translation>PTS format</translation>
    </message>
    <message>
        <source>cl3_format</source>
        <translation>TOPCON CL3 format</translation>
    </message>
    <message>
        <source>e57_format</source>
        <translation>ASTM E57 format</translation>
    </message>
    <message>
        <source>dxf_format</source>
        <translation>DXF drawing exchange format</translation>
    </message>
    <message>
        <source>stl_format</source>
        <translation>STL stereolithography format</translation>
    </message>
    <message>
        <source>obj_format</source>
        <translation>Wavefront OBJ format</translation>
    </message>
    <message>
        <source>collada_format</source>
        <translation>Khronos COLLADA format</translation>
    </message>
    <message>
        <source>landxml_format</source>
        <translation>LandXML consortium format</translation>
    </message>
    <message>
        <source>geotiff_format</source>
        <translation>TIFF image format with georeferening</translation>
    </message>
    <message>
        <source>kml_format</source>
        <translation>KML keyhole markup language</translation>
    </message>
    <message>
        <source>kmz_format</source>
        <translation>KMZ keyhole markup language archive</translation>
    </message>
    <message>
        <source>shapefile_format</source>
        <translation>ESRI shapefile format</translation>
    </message>
    <message>
        <source>cam_calib_korvenda_format</source>
        <translation>Korvenda camera calibration format</translation>
    </message>
    <message>
        <source>cam_openmvg_format</source>
        <translation>OpenMVG camera format</translation>
    </message>
    <message>
        <source>gcp_generic_format</source>
        <translation>Generic GCP delimiter-separated values format</translation>
    </message>
    <message>
        <source>pointcloud_generic_format</source>
        <translation>Generic PointCloud delimiter-separated values format</translation>
    </message>
    <message>
        <source>telemetry_generic_format</source>
        <translation>Generic telemetry delimiter-separated values format</translation>
    </message>
    <message>
        <source>profile_caddy_format</source>
        <translation>CADdy profile format</translation>
    </message>
    <message>
        <source>mp4_format</source>
        <translation>MPEG-4 video format</translation>
    </message>
    <message>
        <source>mov_format</source>
        <translation>Mov video format</translation>
    </message>
    <message>
        <source>avi_format</source>
        <translation>Avi video format</translation>
    </message>
    <message>
        <source>path_korvenda_format</source>
        <translation>Korvenda camera path</translation>
    </message>
    <message>
        <source>wkt_format</source>
        <translation>Well-known text (WKT) format</translation>
    </message>
    <message>
        <source>proj_string_format</source>
        <translation>PROJ string format</translation>
    </message>
    <message>
        <source>proj_json_format</source>
        <translation>PROJ-compatible JSON format</translation>
    </message>
    <message>
        <source>json_format</source>
        <translation>JSON format</translation>
    </message>
    <message>
        <source>volume_korvenda_format</source>
        <translation>Korvenda volume format</translation>
    </message>
    <message>
        <source>trajectory_pos_format</source>
        <translation>Trajectory pos format</translation>
    </message>
    <message>
        <source>trajectory_generic_format</source>
        <translation>Generic trajectory delimiter-separated values format</translation>
    </message>
</context>
<context>
    <name>QmvHolmvaren</name>
    <message>
        <source>about_app</source>
        <translation>About Korvenda</translation>
    </message>
    <message>
        <source>batch_processing</source>
        <translation>Batch processing</translation>
    </message>
    <message>
        <source>batch_processing_tip</source>
        <translation>Run multi-step batch processing routine</translation>
    </message>
    <message>
        <source>calculate_new_dof</source>
        <translation>Calculate new (top-down)</translation>
    </message>
    <message>
        <source>calculate_new_dsm</source>
        <translation>Calculate new regular grid mesh (DSM)</translation>
    </message>
    <message>
        <source>calculate_new_dsm_tip</source>
        <translation>Calculate new regular grid mesh(es) from selected Point Cloud(s).</translation>
    </message>
    <message>
        <source>calculate_new_mesh</source>
        <translation>Calculate new full 3D mesh</translation>
    </message>
    <message>
        <source>calculate_new_mesh_tip</source>
        <translation>Calculate new full 3D mesh(es) from selected Point Cloud(s).</translation>
    </message>
    <message>
        <source>calculate_new_orthoplane</source>
        <translation>Calculate new (custom plane)</translation>
    </message>
    <message>
        <source>calculate_new_xray</source>
        <translation>Calculate new X-ray views</translation>
    </message>
    <message>
        <source>check_for_updates</source>
        <translation>Check for update...</translation>
    </message>
    <message>
        <source>cloud_upload</source>
        <translation>Cloud upload</translation>
    </message>
    <message>
        <source>cloud_upload_tip</source>
        <translation>Upload project data to cloud</translation>
    </message>
    <message>
        <source>contact_support</source>
        <translation>Contact support</translation>
    </message>
    <message>
        <source>create_new_project_tip</source>
        <translation>Create new project</translation>
    </message>
    <message>
        <source>data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>dof</source>
        <translation>Orthophoto</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>export_cameras</source>
        <translation>Export camera parameters</translation>
    </message>
    <message>
        <source>export_project_crs</source>
        <translation>Export project coordinate system</translation>
    </message>
    <message>
        <source>export_undistorted_images</source>
        <translation>Export undistored images</translation>
    </message>
    <message>
        <source>extract_images_from_video</source>
        <translation>Extract images from video</translation>
    </message>
    <message>
        <source>general_project_report</source>
        <translation>General project report</translation>
    </message>
    <message>
        <source>generate_report</source>
        <translation>Generate report</translation>
    </message>
    <message>
        <source>generate_report_tip</source>
        <translation>Generate a pdf report of your current project.</translation>
    </message>
    <message>
        <source>help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>images</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>load_chcnav_slam_data</source>
        <translation>CHCNAV</translation>
    </message>
    <message>
        <source>load_external_images</source>
        <translation>Load external images</translation>
    </message>
    <message>
        <source>load_external_images_tip</source>
        <translation>Load external images such as 360-degree spherical images</translation>
    </message>
    <message>
        <source>load_geom</source>
        <translation>Load CAD</translation>
    </message>
    <message>
        <source>load_images</source>
        <translation>Load images</translation>
    </message>
    <message>
        <source>load_images_tip</source>
        <translation>Load photos from which Point Cloud is calculated</translation>
    </message>
    <message>
        <source>load_korvenda_project</source>
        <translation>Load Korvenda project</translation>
    </message>
    <message>
        <source>load_slam_data</source>
        <translation>Load SLAM data</translation>
    </message>
    <message>
        <source>load_trajectory</source>
        <translation>Load trajectory</translation>
    </message>
    <message>
        <source>load_trajectory_tip</source>
        <translation>Load trajectory of data acquisition</translation>
    </message>
    <message>
        <source>loading_image_metadata</source>
        <translation>Loading metadata from images</translation>
    </message>
    <message>
        <source>loading_korvenda_project</source>
        <translation>Loading Korvenda project</translation>
    </message>
    <message>
        <source>main_tab_cad_name</source>
        <translation>CAD</translation>
    </message>
    <message>
        <source>main_tab_cad_tooltip</source>
        <translation>CAD drawing and layer management</translation>
    </message>
    <message>
        <source>main_tab_contour_lines_name</source>
        <translation>Contour</translation>
    </message>
    <message>
        <source>main_tab_contour_lines_tooltip</source>
        <translation>Contour lines</translation>
    </message>
    <message>
        <source>main_tab_images_name</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>main_tab_images_tooltip</source>
        <translation>Images, maps, telemetry and sparse point cloud</translation>
    </message>
    <message>
        <source>main_tab_meshes_name</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>main_tab_meshes_tooltip</source>
        <translation>Regular grid and full 3D meshes</translation>
    </message>
    <message>
        <source>main_tab_orthophoto_name</source>
        <translation>Ortho</translation>
    </message>
    <message>
        <source>main_tab_orthophoto_tooltip</source>
        <translation>Orthophotos</translation>
    </message>
    <message>
        <source>main_tab_point_clouds_name</source>
        <translation>Clouds</translation>
    </message>
    <message>
        <source>main_tab_point_clouds_tooltip</source>
        <translation>Point clouds</translation>
    </message>
    <message>
        <source>main_tab_profile_lines_name</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>main_tab_profile_lines_tooltip</source>
        <translation>Profile line graphs</translation>
    </message>
    <message>
        <source>main_tab_volumes_name</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>main_tab_volumes_tooltip</source>
        <translation>Volumes</translation>
    </message>
    <message>
        <source>main_tab_x_ray_views_name</source>
        <translation>X-ray</translation>
    </message>
    <message>
        <source>main_tab_x_ray_views_tooltip</source>
        <translation>X-ray views</translation>
    </message>
    <message>
        <source>measurements_report</source>
        <translation>Measurements report</translation>
    </message>
    <message>
        <source>mesh</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>missing_images_select_folder</source>
        <translation>Select folder</translation>
    </message>
    <message>
        <source>new_project</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>no_open_gl</source>
        <translation>OpenGL %1 or above is required. Please update your graphics card drivers and restart application.</translation>
    </message>
    <message>
        <source>not_yet_available</source>
        <translation>%1: not available in this version yet.</translation>
    </message>
    <message>
        <source>online_tutorials</source>
        <translation>Online tutorials</translation>
    </message>
    <message>
        <source>open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>open_camera_parameters</source>
        <translation>Camera parameters</translation>
    </message>
    <message>
        <source>open_camera_parameters_tip</source>
        <translation>Open camera parameters list</translation>
    </message>
    <message>
        <source>open_cloud</source>
        <translation>Open Korvenda Cloud</translation>
    </message>
    <message>
        <source>open_existing_file_tip</source>
        <translation>Open an existing file</translation>
    </message>
    <message>
        <source>options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>point_cloud</source>
        <translation>Point cloud</translation>
    </message>
    <message>
        <source>project</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>recent_projects</source>
        <translation>Recent projects</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>save_as</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>save_as_legacy_message</source>
        <translation>Saving to Korvenda project (legacy format) may result in unsupported data being lost. Do you want to proceed with saving to legacy format?</translation>
    </message>
    <message>
        <source>save_as_legacy_title</source>
        <translation>Confirm legacy file format</translation>
    </message>
    <message>
        <source>save_changes</source>
        <translation>Do you want to save changes made to %1?</translation>
    </message>
    <message>
        <source>save_geom_as</source>
        <translation>Save CAD as...</translation>
    </message>
    <message>
        <source>save_project_as</source>
        <translation>Save Korvenda project as...</translation>
    </message>
    <message>
        <source>save_project_as_tip</source>
        <translation>Save project as...</translation>
    </message>
    <message>
        <source>save_project_tip</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>saving_project</source>
        <translation>Saving project</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>Application settings</translation>
    </message>
    <message>
        <source>show_images</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>show_maps</source>
        <translation>Maps</translation>
    </message>
    <message>
        <source>show_sparse_cloud</source>
        <translation>Sparse point cloud</translation>
    </message>
    <message>
        <source>show_telemetry</source>
        <translation>Telemetry</translation>
    </message>
    <message>
        <source>sparse_cloud_convert</source>
        <translation>Convert to point cloud</translation>
    </message>
    <message>
        <source>sparse_cloud_deselect</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>sparse_cloud_select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>sparse_cloud_toggle_text</source>
        <translation>Toggle text</translation>
    </message>
    <message>
        <source>telemetry</source>
        <translation>Telemetry</translation>
    </message>
    <message>
        <source>telemetry_deselect</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>telemetry_select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>telemetry_toggle_text</source>
        <translation>Toggle text</translation>
    </message>
    <message>
        <source>transform_project</source>
        <translation>Transform project</translation>
    </message>
    <message>
        <source>triangulate_mesh</source>
        <translation>Triangulate mesh from CAD data</translation>
    </message>
    <message>
        <source>user_manual</source>
        <translation>User manual</translation>
    </message>
    <message>
        <source>xray</source>
        <translation>X-ray views</translation>
    </message>
</context>
<context>
    <name>QmvImageSearch</name>
    <message>
        <source>browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>missing_images_title</source>
        <translation>Missing images</translation>
    </message>
    <message>
        <source>missing_images_will_be_disabled</source>
        <translation>Missing images (%1/%2) will be disabled.</translation>
    </message>
</context>
<context>
    <name>QmvStartupView</name>
    <message>
        <source>file_missing_tooltip</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>new_project</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>new_project_description</source>
        <translation>Start new project by loading images</translation>
    </message>
    <message>
        <source>open_file_location</source>
        <translation>Open file location</translation>
    </message>
    <message>
        <source>open_project</source>
        <translation>Open project</translation>
    </message>
    <message>
        <source>open_project_description</source>
        <translation>Browse for existing project or select from the list below</translation>
    </message>
    <message>
        <source>recent_projects</source>
        <translation>Recent projects</translation>
    </message>
    <message>
        <source>remove_from_list</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>search_projects</source>
        <translation>Search projects</translation>
    </message>
</context>
<context>
    <name>QmvUtils</name>
    <message>
        <source>exception_bad_alloc</source>
        <translation>Unable to allocate enough memory.</translation>
    </message>
    <message>
        <source>exception</source>
        <translation>An error has occurred: %1</translation>
    </message>
    <message>
        <source>exception_unknown</source>
        <translation>Unknown error has occurred</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>SaveAll</source>
        <translation>Save All</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>YesToAll</source>
        <translation>Yes to All</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>NoToAll</source>
        <translation>No to All</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>RestoreDefaults</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>QmvWidget</name>
    <message>
        <source>error</source>
        <translation>Error</translation>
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
